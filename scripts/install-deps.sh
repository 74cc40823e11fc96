#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quorvel needs.
# Safe to run again: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  # tool chain
  build-essential cmake ninja-build pkg-config clang-format
  # fuzzing and sanitizer runs of the tests; lld links the fuzz targets
  clang libclang-rt-14-dev lld
  # the test framework
  googletest libgtest-dev libgmock-dev
  # windows, web views, media
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libwxgtk-media3.2-dev libwebkit2gtk-4.0-dev libgtk-3-dev
  libepoxy-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # storage, XML, network
  libsqlite3-dev sqlite3 libxml2-dev libxslt1-dev libcurl4-openssl-dev
  # the stored passwords in the desktop's Secret Service; the tests start
  # gnome-keyring's daemon on a session bus of their own
  libsecret-1-dev gnome-keyring
  # the second calendar source of the lunar calendar test
  libicu-dev
  # the zone database the feed-date test takes each zone's real offset from
  tzdata
  tinyproxy
  # a real FTP server for the FTP download tests, started by the tests on loopback
  python3-pyftpdlib
  # the reference decoder the GIF decoder's tests read damaged files with
  libgif-dev
  libminizip-dev libpcre2-dev zlib1g-dev
  # archives made by other tools for the zip tests
  zip unzip
  # sound and video capture
  libasound2-dev libv4l-dev libjpeg62-turbo-dev
  # checking the recorded AVI files and the streamed downloads in the tests
  ffmpeg
  # resource generation: fonts for the glyph table, public-domain icons
  libfreetype-dev fonts-wqy-zenhei tango-icon-theme
  # display and session for window tests, screenshots
  xvfb xauth dbus dbus-x11 x11-utils imagemagick
  # a window manager and a tray host for the main window's tray tests
  openbox trayer
  # a Wayland compositor (headless) with Xwayland for the desktop suite's
  # Wayland session
  weston xwayland
  # the competing load of the stress runner (scripts/stress.sh)
  stress-ng
  # synthetic keyboard and mouse input for the tests that drive the real program
  xdotool
  # the desktop opener for addresses and documents
  xdg-utils
  # the tray as a StatusNotifier item where the desktop shows those
  libayatana-appindicator3-dev
  # the install: the icon's larger sizes, and the checks of the desktop entry
  # and the metainfo
  librsvg2-bin desktop-file-utils appstream
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
