#!/bin/sh
# Runs a command (a window test program) on an X display of its own with a
# session bus of its own, so that window suites can run side by side without
# sharing a pointer, a keyboard or a focus.
#
#   scripts/test-display.sh <program> [arguments...]
#
# Xvfb picks a free display number itself and reports it on a descriptor
# (-displayfd), so parallel runs never race for a number. Anything the
# windows under test expect of the desktop (a window manager, a tray host)
# starts in start_desktop, after the server and before the command.
set -eu

screen=${QV_TEST_SCREEN:-1280x1024x24}
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-display-XXXXXX")
xvfb_pid=
desktop_pids=

stop() {
    for pid in $desktop_pids $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $desktop_pids $xvfb_pid; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The server writes its display number and a line end once it takes clients.
# A key the tests press is held only until they let it go: on a loaded
# machine that can take longer than a keyboard's repeat delay, and the
# server would type it twice, so its repeat starts only after 30 s.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -ardelay 30000 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
tries=0
while ! grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null || [ "$tries" -ge 600 ]; then
        echo "test-display: Xvfb did not start" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.05
done
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY

start_desktop() {
    :
}
start_desktop

# Not exec: the server is stopped when the command ends.
status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
