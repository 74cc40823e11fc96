#!/bin/sh
# Builds the fuzz targets (ParseFeedIntoDb, the feed reader alone,
# ImportOpmlFile, the XML document holder, the feed date reader, the HTML
# sanitiser, FTP replies, rule books, ASF headers, wave headers, stream descriptions,
# RealMedia file headers and RDT packets)
# with clang,
# libFuzzer and the address sanitizer, and runs each for a bounded time over a seed corpus
# (the feed tests' fixtures for the feed readers).
# Usage: tests/fuzz/run.sh [total seconds, default 60] [build folder]
# Exit status 0 when no target found a crash, leak, time-out or abort.
set -eu
TOTAL=${1:-60}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
OUT=${2:-$ROOT/build-feedfuzz}
TARGETS="feedparser feedreader opml xmldocument feeddate sanitizer ftpreply asmrulebook asfheader waveheader sdp rmff rdt"
PER_TARGET=$((TOTAL / $(echo $TARGETS | wc -w)))
[ "$PER_TARGET" -ge 1 ] || PER_TARGET=1

CC=clang CXX=clang++ cmake -S "$HERE" -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$OUT" -j"$(nproc)"

for target in $TARGETS; do
  corpus="$OUT/${target}_corpus"
  mkdir -p "$corpus" "$OUT/${target}_findings"
  seeds=$target
  # The reader's first byte means what the parser's does.
  [ "$target" = feedreader ] && seeds=feedparser
  cp -n "$HERE/${seeds}_corpus/"* "$corpus/" 2>/dev/null || true
  # The feed tests' fixtures seed the feed targets too: the parser hands OPML on.
  for f in "$ROOT"/tests/feeds/fixtures/*; do
    case "$target:$f" in
      opml:*.opml|feedparser:*.xml|feedparser:*.opml|feedreader:*.xml|feedreader:*.opml)
        # The parsers' first byte picks their mode; "0" is the text as it came.
        if [ "$target" != opml ]; then
          { printf '0'; cat "$f"; } >"$corpus/fixture_$(basename "$f")"
        else
          cp "$f" "$corpus/fixture_$(basename "$f")"
        fi ;;
    esac
  done
  echo "== $target: $PER_TARGET s"
  # The fuzzer's running commentary goes to a log; a finding prints its end.
  log="$OUT/${target}.log"
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$OUT/${target}_fuzz" -max_total_time="$PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -artifact_prefix="$OUT/${target}_findings/" "$corpus" >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$log" || true
  else
    tail -n 60 "$log"
    echo "fuzz target $target found a fault; inputs in $OUT/${target}_findings/"
    exit 1
  fi
done
