#!/bin/sh
# The Windows program, cross-built here and tested under Wine:
#   scripts/windows-check.sh
# installs what is missing, builds Qt, GMP and MPFR for MinGW-w64 once per
# machine (cached outside the work tree), cross-builds the program, its tests
# and the companion into build-windows/, and runs them through CTest under Wine:
# the core tests (MPFR's included), the window and memo tests, the companion,
# the manifest in the executable, and the real window under Wine and Xvfb;
# then makes the zip and runs it, unpacked afresh, under Wine.
# Fails loudly when anything it needs is missing and cannot be made.
set -eu
cd "$(dirname "$0")/.."
started=$(date +%s)
# The persistent Wine server and its services end with the check.
trap 'scripts/wine-run.sh --stop' EXIT
echo "== Windows build (MinGW-w64)"
scripts/build-windows.sh

echo "== Windows tests under Wine"
# The window and memo tests run on Qt's windows platform in an X server of
# their own; the real-window check starts its own.  One test at a time, so
# that no two programs under Wine compete for the focus.
status=0
# A test that fails runs once more: under Wine a test program now and then
# dies at its start, in a few milliseconds and without a word (seen in the
# companion's check and in a core test, neither reproducible).  A second
# failure stands.
(cd build-windows && xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" ctest --output-on-failure --timeout 900 \
    --repeat until-pass:2) ||
    status=$?
for report in build-windows/tests/window_tests.txt build-windows/tests/memo_tests.txt; do
    [ -f "$report" ] && { grep -E '^(FAIL|Totals)' -A1 "$report" || true; }
done
[ "$status" -eq 0 ] || { echo "windows-check: failed" >&2; exit "$status"; }

echo "== The zip, from a freshly unpacked copy"
scripts/package.sh windows
echo "windows-check: passed in $(( $(date +%s) - started )) s"
