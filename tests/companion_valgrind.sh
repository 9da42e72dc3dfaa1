#!/bin/sh
# The companion under Valgrind memcheck for one digit count large enough to use the
# worker threads: no memory errors, no leaks of any kind, and the same text as without it.
set -eu
machinpi="$1"
digits="${2:-20000}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$machinpi" "$digits" > "$scratch/plain.txt"
suppressions="$(dirname "$0")/support/libstdcxx.supp"
if ! valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all \
        --suppressions="$suppressions" "$machinpi" "$digits" > "$scratch/checked.txt" 2> "$scratch/valgrind.txt"; then
    cat "$scratch/valgrind.txt" >&2
    exit 1
fi
cmp "$scratch/plain.txt" "$scratch/checked.txt"
echo "memcheck: no errors, no leaks for $digits decimals"
