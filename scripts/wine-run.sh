#!/bin/sh
# Runs a Windows program under Wine, for CTest (the cross-compiling emulator)
# and the Windows checks:  wine-run.sh [--dll-path DIR:DIR] PROGRAM.exe ARGS...
#                          wine-run.sh --stop   (ends the prefix's server and its processes)
# The prefix is the project's own, made and warmed on first use with its
# server kept running, so that Wine's service processes never hold on to the
# output pipe of the test that happened to start them.
set -eu
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || { echo "wine-run: $wine is missing (scripts/ensure-windows-packages.sh installs wine64)" >&2; exit 1; }
export WINEPREFIX="${MACHINPI_WINEPREFIX:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/machinpi/wine-prefix}"
export WINEDEBUG=-all
# No Mono or Gecko installers, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
if [ "${1:-}" = "--stop" ]; then
    # Nothing of Wine outlives the check that started it.
    "$wineserver" -k 2>/dev/null || true
    timeout 30 "$wineserver" -w 2>/dev/null || true
    rm -f "$WINEPREFIX/.display"
    exit 0
fi
dll_path=""
unset WINEPATH
if [ "${1:-}" = "--dll-path" ]; then
    dll_path="$2"
    shift 2
fi
mkdir -p "$WINEPREFIX"
# The prefix's desktop process keeps the screen of the X display it started
# with (1024 x 768 without one); a program on another display gets a server
# of its own.
display_mark="$WINEPREFIX/.display"
if [ "$(cat "$display_mark" 2>/dev/null)" != "${DISPLAY:-none}" ]; then
    "$wineserver" -k 2>/dev/null || true
    timeout 30 "$wineserver" -w 2>/dev/null || true
    rm -f "$display_mark"
fi
# A persistent server, started detached; it returns at once when one runs already.
"$wineserver" -p </dev/null >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/.warm-2" ]; then
    "$wine" wineboot -i </dev/null >/dev/null 2>&1 || true
    # Wine has no Arial or Courier New; the metric-compatible Liberation fonts
    # stand in for them here, as on Linux.  (Windows itself has both.)
    for pair in "Arial=Liberation Sans" "Courier New=Liberation Mono"; do
        "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${pair%%=*}" /t REG_SZ /d "${pair#*=}" /f \
            </dev/null >/dev/null 2>&1 || { echo "wine-run: cannot set the font replacement $pair" >&2; exit 1; }
    done
    : >"$WINEPREFIX/.warm-2"
fi
if [ ! -f "$display_mark" ]; then
    # The service processes start now, detached from the caller's output.
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
    printf '%s' "${DISPLAY:-none}" >"$display_mark"
fi
# Wine keeps QT_* variables of the host from Windows programs and hands over
# WINEQT_* under the QT_* name instead.
for var in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
    eval "export WINE$var=\"\$$var\""
done
if [ -n "$dll_path" ]; then
    # Unix folders as Wine sees them, on its drive Z:.
    WINEPATH=$(printf '%s' "$dll_path" | tr ':' '\n' | sed 's|/|\\|g; s|^|Z:|' | paste -sd';')
    export WINEPATH
fi
exec "$wine" "$@"
