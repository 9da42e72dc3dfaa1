#!/bin/sh
# The Windows program's manifest is in its resource section, and it is a GUI
# program:  manifest_check.sh OBJCOPY OBJDUMP MachinPi.exe
set -eu
objcopy="$1"
objdump="$2"
exe="$3"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$objcopy" -O binary --only-section=.rsrc "$exe" "$scratch/rsrc.bin"
failures=0
for needle in 'PerMonitorV2' 'true/pm' 'Microsoft.Windows.Common-Controls' 'version="6.0.0.0"' 'level="asInvoker"'; do
    grep -qF "$needle" "$scratch/rsrc.bin" || { echo "the resource section lacks $needle" >&2; failures=$((failures + 1)); }
done
"$objdump" -p "$exe" | grep -q 'Subsystem.*(Windows GUI)' || { echo "not a GUI-subsystem program" >&2; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "manifest, GUI subsystem: present"
exit "$failures"
