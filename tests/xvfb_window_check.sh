#!/bin/sh
# Starts the built program in a real X server (Xvfb) and checks that its window
# appears with the right title and client size; saves a screenshot in the build tree.
set -eu
program="$1"
screenshot="$2"
# Xvfb picks a free display itself and writes its number to the file.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    rm -f "$display_file"
}
trap cleanup EXIT INT TERM

display=""
for _ in $(seq 1 100); do
    number=$(cat "$display_file")
    if [ -n "$number" ]; then
        display=":$number"
        break
    fi
    sleep 0.1
done
if [ -z "$display" ]; then
    echo "Xvfb did not start" >&2
    exit 1
fi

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
