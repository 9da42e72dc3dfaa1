#!/bin/sh
# The real window in Xvfb through AT-SPI, in a D-Bus session of its own:
#   atspi_window_check.sh PROGRAM PI_REFERENCE_TEXT
# PI_REFERENCE_TEXT prints MPFR's result text for a count.
set -eu
program="$1"
reference="$2"
scratch=$(mktemp -d)
chmod 700 "$scratch"
. "$(dirname "$0")/xvfb_start.sh"
start_xvfb
"$reference" 200000 >"$scratch/expected.txt"
# The bare environment of a machine without a desktop; Python reads UTF-8 in C.UTF-8.
env -i PATH=/usr/bin:/bin HOME="$scratch" XDG_RUNTIME_DIR="$scratch" DISPLAY="$display" LC_ALL=C.UTF-8 \
    dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/atspi_check.py" "$program" "$scratch/expected.txt"
