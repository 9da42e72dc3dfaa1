#!/bin/sh
# Runs one fuzz target for a bounded time from its committed seeds; new inputs go to a
# scratch folder, so the seed corpus stays as committed.  A finding fails the test.
#   run_fuzzer.sh FUZZER SEED_DIR SECONDS [more libFuzzer options]
set -eu
fuzzer="$1"
seeds="$2"
seconds="$3"
shift 3
# A small quarantine keeps the resident size that of the target, not of freed blocks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scratch/" "$@" "$scratch" "$seeds" || {
    status=$?
    for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
        [ -e "$crash" ] && { echo "input that failed ($crash):"; od -c "$crash" | head -20; }
    done
    exit "$status"
}
