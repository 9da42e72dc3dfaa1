#!/bin/sh
# The Windows program's real window under Wine in Xvfb, driven with xdotool:
#   wine_window_check.sh "EMULATOR;ARGS" MachinPi.exe pi_reference_text.exe SCREENSHOT
# It opens with its title, its icon and a client area of 1065 x 740 below its menu bar; a run of 1000
# decimals puts MPFR's decimals into the memo (read back through the
# clipboard); Ausstieg ends a run of 6 500 000 with "Programm abgebrochen !".
set -eu
# CMake hands the emulator over as a list; its parts hold no blanks.
emulator=$(printf '%s' "$1" | tr ';' ' ')
program="$2"
reference="$3"
screenshot="$4"
title="Berechnung von π mit der Machin-Formel"
export LC_ALL=C.UTF-8   # the X tools read the UTF-8 title in a UTF-8 locale

scratch=$(mktemp -d)
. "$(dirname "$0")/xvfb_start.sh"
start_xvfb
DISPLAY="$display"
export DISPLAY

fail() {
    echo "wine window: $*" >&2
    import -window root "$screenshot" 2>/dev/null || true
    exit 1
}

# shellcheck disable=SC2086
$emulator "$program" >/dev/null 2>&1 &
app_pid=$!
window=""
for _ in $(seq 1 600); do
    window=$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window titled '$title' appeared"
size=$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
# The layout's 1065 x 740 below the menu bar.
case "$size" in
    1065x7[4-9][0-9]) ;;
    *) fail "the client area is $size, not 1065 x 740 and a menu bar" ;;
esac
echo "window $window: '$title', $size"
# Wine hands the icon Qt gives the window to the X server as _NET_WM_ICON.
icons=$(xprop -id "$window" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u | tr '\n' ' ' || true)
[ -n "$icons" ] || fail "the window has no icon (_NET_WM_ICON)"
echo "window icon: $icons"
sleep 1

# A click in the window at the layout's coordinates (at 96 dpi), below the menu bar.
bar=$(( ${size#*x} - 740 ))
click() { xdotool mousemove --window "$window" "$1" "$(( $2 + bar ))" click 1; sleep 0.3; }
# The memo's whole text, through the clipboard, with Windows' CR taken off.
memo_text() {
    click 500 400
    xdotool key ctrl+a ctrl+c
    sleep 0.5
    xclip -o -selection clipboard 2>/dev/null | tr -d '\r'
}
set_digits() {
    click 83 22
    xdotool key ctrl+a
    xdotool type --delay 50 "$1"
    sleep 0.3
}

# shellcheck disable=SC2086
expected=$($emulator "$reference" 1000 | tr -d '\r')
[ ${#expected} -gt 1000 ] || fail "no reference text from $reference"
set_digits 1000
click 357 20   # Start
memo=""
for _ in $(seq 1 60); do
    memo=$(memo_text)
    [ "$memo" = "$expected" ] && break
    sleep 0.5
done
[ "$memo" = "$expected" ] || fail "the memo after 1000 decimals holds: $(printf '%s' "$memo" | head -c 200)"
echo "1000 decimals: the memo holds MPFR's text"

set_digits 6500000
click 357 20   # Start
sleep 2
click 445 20   # Ausstieg
aborted=""
for _ in $(seq 1 60); do
    aborted=$(memo_text | tail -n 1)
    [ "$aborted" = "Programm abgebrochen !" ] && break
    sleep 0.5
done
[ "$aborted" = "Programm abgebrochen !" ] || fail "after Ausstieg the memo ends with: $aborted"
echo "6500000 decimals, Ausstieg: Programm abgebrochen !"
import -window root "$screenshot"
echo "screenshot: $screenshot"
