#!/bin/sh
# The command-line companion: its output for a small count, and exit status 2
# with a one-line message for every refused argument.
set -u
machinpi="$1"
failures=0

expected="3,
141592653589 793238462643 3"
actual=$("$machinpi" 25)
if [ "$actual" != "$expected" ]; then
    echo "machinpi 25 printed: $actual" >&2
    failures=$((failures + 1))
fi

# 0 decimals: the integer part and the comma on a line of their own, nothing after.
zero=$("$machinpi" 0 | od -An -c | tr -s ' ')
if [ "$zero" != " 3 , \n" ]; then
    echo "machinpi 0 printed the bytes:$zero" >&2
    failures=$((failures + 1))
fi

timing=$("$machinpi" 12 --time 2>&1 >/dev/null)
case "$timing" in
    "Rechenzeit = "*" s") ;;
    *) echo "machinpi --time wrote: $timing" >&2; failures=$((failures + 1)) ;;
esac

for argument in "" abc -5 6500001 2147483648 " 7" 0x10 "1 2" 12a; do
    message=$("$machinpi" "$argument" 2>&1 >/dev/null)
    status=$?
    lines=$(printf '%s\n' "$message" | wc -l)
    if [ "$status" -ne 2 ] || [ "$lines" -ne 1 ]; then
        echo "machinpi '$argument': status $status, message: $message" >&2
        failures=$((failures + 1))
    fi
done
"$machinpi" 12 13 >/dev/null 2>&1
[ $? -eq 2 ] || { echo "two counts were accepted" >&2; failures=$((failures + 1)); }

exit "$failures"
