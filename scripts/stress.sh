#!/bin/sh
# Runs one test program of ctest again and again on two cores while a
# competing load runs on the same cores, and prints the output of every run
# that failed. A window suite that passes here passes on a busy CI machine.
#
#   scripts/stress.sh <ctest name> [runs]
#
#   BUILD          the build folder (default: build)
#   STRESS_CORES   the cores the suite and the load share (default: 0,1)
#   STRESS_LOAD    the load's share of each core, per cent (default: 60)
#   STRESS_FILTER  a gtest filter in place of the entry's own (one test or
#                  a few of the suite)
#
# The suite runs with the command and the environment ctest gives it. Not
# part of `make test`: run it before landing a change to a window suite.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 <ctest name> [runs]" >&2
    exit 2
fi
suite=$1
runs=${2:-10}
build=$(cd "${BUILD:-build}" && pwd)
cores=${STRESS_CORES:-0,1}
load=${STRESS_LOAD:-60}
ncores=$(echo "$cores" | tr ',' '\n' | wc -l)

if ! command -v stress-ng >/dev/null 2>&1; then
    echo "stress-ng is missing: run scripts/install-deps.sh" >&2
    exit 2
fi
logs=$(mktemp -d "${TMPDIR:-/tmp}/qv-stress-XXXXXX")

# The entry's command line and environment, one word a line, as ctest has
# them; the filter replaced when one is given.
(cd "$build" && ctest -R "^${suite}\$" --show-only=json-v1) | python3 -c '
import json, os, sys
tests = json.load(sys.stdin)["tests"]
if len(tests) != 1:
    sys.exit("no single ctest entry of that name")
t = tests[0]
command = t["command"]
wanted = os.environ.get("STRESS_FILTER")
if wanted:
    command = [a for a in command if not a.startswith("--gtest_filter=")]
    command.append("--gtest_filter=" + wanted)
env = []
for p in t.get("properties", []):
    if p["name"] == "ENVIRONMENT":
        env = p["value"]
with open(sys.argv[1], "w") as f:
    f.write("\n".join(["env"] + env + command) + "\n")
' "$logs/command" || exit 2

stress-ng --quiet --taskset "$cores" --cpu "$ncores" --cpu-load "$load" \
    --vm 1 --vm-bytes 256M >"$logs/load.log" 2>&1 &
load_pid=$!
trap 'kill "$load_pid" 2>/dev/null; wait "$load_pid" 2>/dev/null || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

failed=0
i=1
while [ "$i" -le "$runs" ]; do
    start=$(date +%s)
    status=0
    (cd "$build" && tr '\n' '\0' <"$logs/command" | xargs -0 taskset -c "$cores") \
        >"$logs/run$i.log" 2>&1 || status=$?
    took=$(($(date +%s) - start))
    if [ "$status" -eq 0 ] && grep -q '^\[  PASSED  \]' "$logs/run$i.log"; then
        echo "run $i of $runs: passed in $took s"
    else
        failed=$((failed + 1))
        echo "run $i of $runs: FAILED in $took s (exit $status)"
        echo "----- run $i -----"
        grep -E '^\[  FAILED  \]|Failure|Expected|Actual|Which is|HANG|retrying' "$logs/run$i.log" |
            head -n 60
        echo "----- (whole output: $logs/run$i.log) -----"
    fi
    i=$((i + 1))
done
echo "$suite: $((runs - failed)) of $runs runs passed on cores $cores beside a ${load}% load"
[ "$failed" -eq 0 ]
