#!/bin/sh
# Runs one stage of `make test` and says how long it took.
#   scripts/stage.sh <name> <command> [arguments...]
name=$1
shift
start=$(date +%s)
status=0
"$@" || status=$?
took=$(($(date +%s) - start))
if [ "$status" -eq 0 ]; then
    echo "== $name: $((took / 60)) min $((took % 60)) s"
else
    echo "== $name: failed after $((took / 60)) min $((took % 60)) s"
fi
exit "$status"
