#!/bin/sh
# Builds the fuzz targets of tests/fuzz with clang (libFuzzer, address and
# undefined-behaviour sanitizers, leak detection) and runs each for a bounded
# time. Usage: scripts/fuzz.sh [seconds per target] [build folder]
set -eu
SECONDS_PER_TARGET=${1:-60}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${2:-$ROOT/build-fuzz}
mkdir -p "$OUT"
FLAGS="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$ROOT"
SOURCES="$ROOT/core/datetime.cpp $ROOT/core/feeddate.cpp $ROOT/core/xmldocument.cpp
  $ROOT/core/xmltext.cpp $ROOT/core/xmlpath.cpp $ROOT/core/unicodefile.cpp
  $ROOT/platform/codepage.cpp"
LIBS=$(pkg-config --cflags --libs libxml-2.0 libxslt libexslt)
for target in feeddate xmldocument; do
  # shellcheck disable=SC2086
  clang++ $FLAGS "$ROOT/tests/fuzz/${target}_fuzz.cpp" $SOURCES $LIBS -o "$OUT/${target}_fuzz"
  mkdir -p "$OUT/${target}_corpus"
  cp -n "$ROOT/tests/fuzz/${target}_corpus/"* "$OUT/${target}_corpus/" 2>/dev/null || true
  ASAN_OPTIONS=detect_leaks=1 "$OUT/${target}_fuzz" -max_total_time="$SECONDS_PER_TARGET" \
    -timeout=10 -rss_limit_mb=2048 -max_len=65536 "$OUT/${target}_corpus"
done
