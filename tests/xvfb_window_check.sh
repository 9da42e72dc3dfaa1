#!/bin/sh
# Starts the built program in a real X server (Xvfb) and checks that its window
# appears with its whole title and client size, and with its icon for the title
# bar and the task bar (_NET_WM_ICON); saves a screenshot in the build tree.
# The program runs in a bare environment with no locale, as on a machine where
# none is configured; the X tools read the UTF-8 title in the C.UTF-8 locale,
# which glibc always provides, so neither depends on the machine's settings.
set -eu
program="$1"
screenshot="$2"
title="Berechnung von π mit der Machin-Formel"

if ! locale -a 2>/dev/null | grep -qix 'c\.utf-\?8'; then
    echo "the C.UTF-8 locale is missing (glibc's libc-bin provides it)" >&2
    exit 1
fi
tools_env="env LC_ALL=C.UTF-8"

scratch=$(mktemp -d)
chmod 700 "$scratch"
. "$(dirname "$0")/xvfb_start.sh"
start_xvfb

env -i PATH=/usr/bin:/bin HOME="$scratch" XDG_RUNTIME_DIR="$scratch" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    "$program" &
app_pid=$!

line=""
for _ in $(seq 1 100); do
    line=$($tools_env DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" | grep -E " 1065x7[4-9][0-9]\+" || true)
    [ -n "$line" ] && break
    sleep 0.1
done
if [ -z "$line" ]; then
    echo "no window titled '$title' of 1065 x 740 and a menu bar appeared" >&2
    $tools_env DISPLAY="$display" xwininfo -root -tree >&2 || true
    exit 1
fi
echo "window: $line"
# The icon in the sizes a window manager picks from: Qt sets one per size given.
window_id=$(printf '%s\n' "$line" | awk '{print $1}')
icons=$($tools_env DISPLAY="$display" xprop -id "$window_id" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' || true)
for size in 16 32 48; do
    printf '%s\n' "$icons" | grep -qx "Icon ($size x $size)" ||
        { echo "the window has no $size x $size icon (_NET_WM_ICON: $(echo $icons))" >&2; exit 1; }
done
echo "window icon: $(echo $icons)"
sleep 0.5
$tools_env DISPLAY="$display" import -window root "$screenshot"
echo "screenshot: $screenshot"
