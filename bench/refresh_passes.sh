#!/bin/sh
# Two refresh passes over generated feeds on loopback, each in a process of
# its own: the first stores every item, the second finds them all stored.
# The feed server runs in another process, so the CPU figures are the
# reader's alone.
#   bench/refresh_passes.sh <build folder> [feeds] [items per feed]
set -eu
build=${1:-build}
feeds=${2:-300}
items=${3:-50}
work=$(mktemp -d "${TMPDIR:-/tmp}/qv_bench_refresh.XXXXXX")
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
"$build/bench/bench_feedserver" "$work/feeds.txt" "$feeds" "$items" &
server=$!
i=0
while [ ! -s "$work/feeds.txt" ]; do
    i=$((i + 1))
    [ "$i" -le 100 ] || { echo "the feed server did not start" >&2; exit 1; }
    sleep 0.1
done
account=$(cat "$work/feeds.txt.account")
"$build/bench/bench_refresh" "$work/feeds.txt" "$work/reader" "$account"
"$build/bench/bench_refresh" "$work/feeds.txt" "$work/reader" "$account"
