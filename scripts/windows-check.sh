#!/bin/sh
# The Windows program, cross-built here and tested under Wine:
#   scripts/windows-check.sh
# installs what is missing, builds Qt, GMP and MPFR for MinGW-w64 once per
# machine (cached outside the work tree), cross-builds the program, its tests
# and the companion into build-windows/, and runs them through CTest under Wine:
# the core tests (MPFR's included), the window and memo tests, the companion,
# the manifest in the executable, and the real window under Wine and Xvfb.
# Fails loudly when anything it needs is missing and cannot be made.
set -eu
cd "$(dirname "$0")/.."
started=$(date +%s)
echo "== Windows build (MinGW-w64)"
scripts/build-windows.sh

echo "== Windows tests under Wine"
# One test at a time: Wine's first start in a prefix and the window checks
# must not share the server with other tests.
(cd build-windows && ctest --output-on-failure --timeout 900)
echo "windows-check: passed in $(( $(date +%s) - started )) s"
