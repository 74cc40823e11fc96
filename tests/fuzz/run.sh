#!/bin/sh
# Builds the fuzz targets of the readers of outside input (ParseFeedIntoDb,
# the feed reader alone, ImportOpmlFile, the XML document holder, the feed
# date reader, the HTML sanitiser, FTP addresses, rule books, ASF headers, wave
# headers, stream descriptions, RealMedia file headers, RDT packets, notes'
# RTF, the web archive's scanner of pages and style sheets, the loaders of
# outside pictures, and the mark-up engines of labels and tooltips) with
# clang, libFuzzer and the address sanitizer, and runs them side by side, as
# many at a time as there are cores (JOBS), each for the same time. The
# targets are those that tests/fuzz/CMakeLists.txt lists.
#
# Each target's corpus is its folder tests/fuzz/corpus/<target>/: its seeds,
# the inputs that once found a fault (tried again on every run, so a fault
# that comes back is found at once), and the inputs earlier runs found that
# reach code the others do not. A run reads that folder and writes what it
# finds to the build folder; afterwards the fewest inputs that reach code
# the folder does not are merged into it (libFuzzer's set-cover merge, on
# edges alone, not on how often they run), so that, committed, coverage
# grows from run to run while the folder grows only with it. An input that
# finds a fault is copied into the target's folder as well, and the run
# fails.
#
# Usage: tests/fuzz/run.sh [seconds per target, default 30] [build folder]
# Exit status 0 when no target found a crash, leak, time-out or abort.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
FUZZ_OPTIONS="-timeout=10 -rss_limit_mb=2048 -max_len=65536"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1

# One target: fuzz for the time given, then merge what it found into its
# folder. Its log and a line of summary go to the build folder.
run_one() {
  target=$1 seconds=$2 out=$3
  folder="$HERE/corpus/$target" work="$out/work/$target" findings="$out/findings/$target"
  log="$out/$target.log" summary="$out/$target.summary"
  rm -rf "$work" "$findings" "$summary"
  mkdir -p "$folder" "$work" "$findings"
  start=$(date +%s)
  # shellcheck disable=SC2086
  if "$out/${target}_fuzz" -max_total_time="$seconds" $FUZZ_OPTIONS \
    -artifact_prefix="$findings/" "$work" "$folder" >"$log" 2>&1; then
    # shellcheck disable=SC2086
    "$out/${target}_fuzz" -set_cover_merge=1 -use_counters=0 $FUZZ_OPTIONS "$folder" "$work" \
      >"$out/$target.merge.log" 2>&1 ||
      { echo "$target: the merge into $folder failed, see $out/$target.merge.log" >"$summary"; return 1; }
    runs=$(grep -Eo '^Done [0-9]+ runs' "$log" | grep -Eo '[0-9]+' || echo '?')
    added=$(grep -Eo '[0-9]+ new files' "$out/$target.merge.log" | grep -Eo '[0-9]+' || echo 0)
    echo "$target: $runs runs in $seconds s, $(ls "$folder" | wc -l) inputs kept, $added new;" \
      "$(($(date +%s) - start)) s with the merge" >"$summary"
  else
    cp "$findings"/* "$folder/" 2>/dev/null || true
    { tail -n 60 "$log"
      echo "fuzz target $target found a fault; the input is kept in $folder/:"
      ls "$findings"; } >"$summary"
    return 1
  fi
}

if [ "${1:-}" = --one ]; then
  shift
  run_one "$@"
  exit
fi

SECONDS_EACH=${1:-30}
OUT=${2:-$ROOT/build-fuzz}
case "$OUT" in /*) ;; *) OUT=$PWD/$OUT ;; esac
JOBS=${JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S "$HERE" -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$OUT" -j"$JOBS"
# The targets CMakeLists.txt builds.
TARGETS=$(cat "$OUT/targets.txt")

count=$(echo $TARGETS | wc -w)
echo "== $count targets, $SECONDS_EACH s each, $JOBS at a time"
status=0
# shellcheck disable=SC2086
printf '%s\n' $TARGETS | xargs -P "$JOBS" -I{} "$HERE/run.sh" --one {} "$SECONDS_EACH" "$OUT" || status=1
for target in $TARGETS; do
  cat "$OUT/$target.summary" 2>/dev/null || echo "$target: did not run"
done
exit "$status"
