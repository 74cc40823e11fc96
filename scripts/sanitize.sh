#!/bin/sh
# Builds the headless thread tests (the message layer and timer queue of
# platform/, the refresh queue, request threads and periodic jobs of feeds/,
# the download engines of media/)
# with ThreadSanitizer in a build folder of their own and runs them. Any
# report stops the run with a failure.
#
#   scripts/tsan-tests.sh            # build-tsan beside the sources
#   QV_TSAN_BUILD=/tmp/x scripts/tsan-tests.sh
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_TSAN_BUILD:-$root/build-tsan}
flags="-fsanitize=thread -fno-omit-frame-pointer -g"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j"$(nproc)" --target test_platform test_feeds test_media

home=$build/testhome
mkdir -p "$home/config" "$home/data" "$home/run"
chmod 700 "$home/run"

run() {
    # Some kernels place memory where the sanitizer's shadow cannot reach;
    # without address randomisation it always fits.
    if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
        setarch "$(uname -m)" -R "$@"
    else
        "$@"
    fi
}

export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_RUNTIME_DIR="$home/run" QV_TEST_DATA="$root/tests" QV_PROGRAM_DIR="$build/Quorvel/"
export TSAN_OPTIONS="halt_on_error=1 abort_on_error=0 exitcode=66 second_deadlock_stack=1"

run "$build/tests/test_platform" --gtest_color=no \
    --gtest_filter='Messages*:TimerQueue*:SharedLink*'
run "$build/tests/test_feeds" --gtest_color=no \
    --gtest_filter='RefreshQueue*:NamedLock*:AsyncHttpRequest*:RefreshRoad*:RefreshExit*'
run "$build/tests/test_media" --gtest_color=no \
    --gtest_filter='DownloadWorker*:HttpDownload*'
echo "ThreadSanitizer: no reports"
