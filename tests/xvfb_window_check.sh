#!/bin/sh
# Starts the built program in a real X server (Xvfb) and checks that its window
# appears with the right title and client size; saves a screenshot in the build tree.
set -eu
program="$1"
screenshot="$2"
display=":$((50 + $$ % 200))"

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

for _ in $(seq 1 50); do
    DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

DISPLAY="$display" QT_QPA_PLATFORM=xcb "$program" &
app_pid=$!

line=""
for _ in $(seq 1 100); do
    line=$(DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -F "Machin-Formel" | grep -F "1065x740" || true)
    [ -n "$line" ] && break
    sleep 0.1
done
if [ -z "$line" ]; then
    echo "no window titled '... Machin-Formel' of 1065x740 appeared" >&2
    DISPLAY="$display" xwininfo -root -tree >&2 || true
    exit 1
fi
echo "window: $line"
sleep 0.5
DISPLAY="$display" import -window root "$screenshot"
echo "screenshot: $screenshot"
