#!/bin/sh
# Builds test programs with a sanitizer, in a build folder of their own and
# only the targets that run there, and runs them. Any report fails the run.
#
#   scripts/sanitize.sh address   the headless suites (platform, core, feeds),
#                                 the importer's (on a display of its own) and
#                                 the tests of the controls' decoders of outside
#                                 pictures and mark-up engines (without a
#                                 display) with AddressSanitizer and
#                                 UndefinedBehaviorSanitizer, as a debug build
#                                 (thread checks and dropped-exception reports on)
#   scripts/sanitize.sh thread    the thread tests of the headless suites, the
#                                 importer's page jobs (without a display), the
#                                 download engines of media/ and the thread
#                                 tests of the window suites, with ThreadSanitizer
#                                 (the X, GL and drawing libraries under GTK
#                                 are not instrumented: their own locking is
#                                 hidden from it, see sanitizers/tsan.supp)
#
# The program folder (KXRes.so, Data/) is the plain build's: the sanitizer
# builds make none of their own. QV_PLAIN_BUILD names the plain build folder
# (default build/), QV_SANITIZE_BUILD the sanitizer's (default build-asan/ or
# build-tsan/). Suppressions for the libraries that are not instrumented
# (GLib, GTK, fontconfig, Mesa, WebKit) are in scripts/sanitizers/.
set -euf  # no file-name patterns: the test filters hold '*'

kind=${1:-}
root=$(cd "$(dirname "$0")/.." && pwd)
plain=${QV_PLAIN_BUILD:-$root/build}
jobs=${JOBS:-$(nproc)}
supp=$root/scripts/sanitizers

case "$kind" in
address)
    build=${QV_SANITIZE_BUILD:-$root/build-asan}
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    type=Debug
    # -O1 keeps the debug build's checks and its stacks while running at a
    # useful speed.
    optimise="-O1"
    ;;
thread)
    build=${QV_SANITIZE_BUILD:-$root/build-tsan}
    flags="-fsanitize=thread -fno-omit-frame-pointer"
    type=RelWithDebInfo
    optimise="-O2 -DNDEBUG"
    ;;
*)
    echo "usage: $0 address|thread" >&2
    exit 2
    ;;
esac

if [ ! -f "$plain/Quorvel/KXRes.so" ] || [ ! -f "$plain/Quorvel/Data/KXClient.mdb" ]; then
    echo "sanitize: build the plain configuration in $plain first" >&2
    exit 2
fi

config=$(echo "$type" | tr '[:lower:]' '[:upper:]')
# Line tables only (-g1): the reports name function, file and line of every
# frame, and the build takes little more than half the time that full debug
# information does.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=$type \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_C_FLAGS_"$config"="$optimise -g1" -DCMAKE_CXX_FLAGS_"$config"="$optimise -g1" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
    -DQV_SHARED_PROGRAM_DIR="$plain/Quorvel" >/dev/null

# name|target|gtest filter (empty: every test), one suite a line. The window
# suites run the tests where workers meet the user-interface thread (sends
# from workers, modal waits, the refresh's answers); their drawing and layout
# tests, slowed by the instrumentation, would only time out. A suite named
# <suite>-<part> runs that part of a window suite without a display.
if [ "$kind" = address ]; then
    suites="platform|test_platform|
core|test_core|
feeds|test_feeds|
importer|test_importer|
controls-decoders|test_controls|GifDecoder.*:GifPlayer.*:HtmlColor.*:HtmlLayout.*:HtmlEscape.*:MarkupTooltip.*"
else
    suites="platform|test_platform|Messages*:TimerQueue*:SharedLink*:DebugChecks.*:ShellTest.OpenersStarted*:SmallWorkerPool.*
core|test_core|DatabaseTest.ALargeCommit*:ProgramSettingsTest.*:TransferThread*:DataSoundTest.PlayingWithoutWaiting*
feeds|test_feeds|RefreshQueue*:NamedLock*:AsyncHttpRequest*:RefreshRoad*:RefreshExit*
media|test_media|DownloadWorker*:HttpDownload*:FtpDownload*:MmsDownload*:RtspDownload*:RtspClient*:TcpSocket*
importer-threads|test_importer|DownloadJob*:DownloadQueue*:ImportModel.*
controls|test_controls|SyncRequest*:WxDispatcher*
mainwnd|test_mainwnd|RefreshFrame*:MainFrameWindowTest.ADisabledCommand*:ItemDialogsTest.SavePage*:ToolsMenuTest.AStartedTool*
account|test_account|LogonServerTest.StartUpCheck*:LogonDialogTest.Stalled*:LogonDialogTest.LogOnGreets*:AccountPaneTest.LinksIconsAndTabs:ServerTransferTest.BackupAndRestore*:ServerTransferTest.AFailedUpload*:ProfileDialogsTest.Basic*:PublishBlogTest.ADropped*"
fi

targets=
for line in $suites; do
    target=$(echo "$line" | cut -d'|' -f2)
    # A suite without sources has no target yet.
    if ninja -C "$build" -t query "$target" >/dev/null 2>&1; then
        targets="$targets $target"
    fi
done
# shellcheck disable=SC2086
cmake --build "$build" -j"$jobs" --target $targets

home=$build/testhome
mkdir -p "$home/config" "$home/data" "$home/run"
chmod 700 "$home/run"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_RUNTIME_DIR="$home/run" QV_TEST_DATA="$root/tests" QV_PROGRAM_DIR="$plain/Quorvel/" \
    QV_ARTIFACTS_DIR="$build/artifacts" GDK_BACKEND=x11 NO_AT_BRIDGE=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=66"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1 abort_on_error=0 exitcode=66 second_deadlock_stack=1 suppressions=$supp/tsan.supp"

# Some kernels place memory where the sanitizers' shadow cannot reach;
# without address randomisation it always fits.
norandom=
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
    norandom="setarch $(uname -m) -R"
fi

# The suites run side by side, each with its own log; window suites get a
# display of their own.
logs=$build/logs
mkdir -p "$logs"
pids=
for line in $suites; do
    name=$(echo "$line" | cut -d'|' -f1)
    target=$(echo "$line" | cut -d'|' -f2)
    filter=$(echo "$line" | cut -d'|' -f3)
    [ -x "$build/tests/$target" ] || continue
    display=
    case "$name" in controls | mainwnd | account | media | importer) display="$root/scripts/test-display.sh" ;; esac
    (
        # A part of a window suite runs without a display: its program then
        # starts no toolkit.
        case "$name" in *-*) unset DISPLAY ;; esac
        # shellcheck disable=SC2086
        if $norandom $display "$build/tests/$target" --gtest_color=no \
            ${filter:+--gtest_filter=$filter} >"$logs/$name.log" 2>&1; then
            echo "$name: passed"
        else
            echo "$name: FAILED (log: $logs/$name.log)"
            exit 1
        fi
    ) &
    pids="$pids $!"
done
failed=0
for pid in $pids; do
    wait "$pid" || failed=1
done
if [ "$failed" -ne 0 ]; then
    set +f
    for f in "$logs"/*.log; do
        if ! grep -q '^\[  PASSED  \]' "$f" || grep -q 'Sanitizer\|runtime error' "$f"; then
            echo "== $(basename "$f")"
            tail -n 80 "$f"
        fi
    done
    exit 1
fi
echo "$kind sanitizer: no reports"
