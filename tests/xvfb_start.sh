# Sourced by the real-window checks: start_xvfb starts Xvfb in the background on a
# display it picks itself, and sets `display` (":N") and `xvfb_pid`; it uses the
# private folder $scratch.  On exit the program under test ($app_pid), the X
# server and $scratch go.
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

start_xvfb() {
    display_file="$scratch/display"
    : >"$display_file"
    # -noreset: a server resets when its last client leaves, and refuses the
    # next one that connects meanwhile (the accessibility bus leaves early).
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$display_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    [ -s "$display_file" ] || { echo "Xvfb did not start" >&2; return 1; }
    display=":$(cat "$display_file")"
}
