#!/bin/sh
# Makes the README's picture of the window, docs/window.png, from the real
# program in Xvfb: 100 000 decimals computed, then the six nines at decimal 762
# found with the find bar, so that the caret's place shows beside the status.
#   scripts/screenshot.sh [PROGRAM [PNG]]   (defaults: build/app/MachinPi, docs/window.png)
set -eu
cd "$(dirname "$0")/.."
program="${1:-build/app/MachinPi}"
picture="${2:-docs/window.png}"
title="Berechnung von π mit der Machin-Formel"
[ -x "$program" ] || { echo "no program at $program: run ./run or scripts/build.sh first" >&2; exit 1; }
scripts/ensure-packages.sh xvfb x11-utils xdotool imagemagick fonts-liberation

scratch=$(mktemp -d)
chmod 700 "$scratch"
. tests/xvfb_start.sh
start_xvfb
export DISPLAY="$display"
env -i PATH=/usr/bin:/bin HOME="$scratch" XDG_RUNTIME_DIR="$scratch" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    "$program" &
app_pid=$!
window=""
for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name "Machin-Formel$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "no window titled '$title' appeared" >&2; exit 1; }
sleep 0.5
# Without a window manager nothing gives the window the focus: a click does,
# at the layout's coordinates below the menu bar.
bar=$(( $(xwininfo -id "$window" | awk '/Height:/{print $2}') - 740 ))
click() { xdotool mousemove --window "$window" "$1" "$(( $2 + bar ))" click 1 2>/dev/null; sleep 0.3; }
keys() { xdotool "$@" 2>/dev/null; }
click 83 22   # the digit field
keys key ctrl+a
keys type --delay 30 100000
keys key Return
sleep 4
keys key ctrl+f
sleep 0.3
keys type --delay 30 999999
keys key Return
sleep 0.5
mkdir -p "$(dirname "$picture")"
import -window "$window" "$picture"
echo "picture: $picture"
