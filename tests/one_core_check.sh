#!/bin/sh
# The companion confined to one core: binary splitting on one worker and on
# three (more workers than cores) ends, and prints what it prints on every
# core.  On one core oneTBB's default is no thread beside the caller; a run
# that gave its worker up before the scheduler was finalized waited for that
# worker for ever.
#   one_core_check.sh COMMAND
set -eu
core=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*\([0-9]*\).*/\1/p' /proc/self/status)
expected=$("$@" 100000 --method splitting)
for workers in 1 3; do
    got=$(timeout 120 taskset -c "$core" "$@" 100000 --method splitting --threads "$workers") || {
        echo "on core $core with $workers workers: status $?" >&2
        exit 1
    }
    if [ "$got" != "$expected" ]; then
        echo "on core $core with $workers workers: other decimals" >&2
        exit 1
    fi
done
