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
scripts/ensure-packages.sh
scripts/ensure-windows-packages.sh
started=$(date +%s)

qt=$(scripts/build-qt-mingw.sh | tail -n 1)
[ -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ] || { echo "windows-check: no Qt for MinGW at '$qt'" >&2; exit 1; }
mpfr=$(scripts/build-mpfr-mingw.sh | tail -n 1)
[ -f "$mpfr/include/mpfr.h" ] || { echo "windows-check: no MPFR for MinGW at '$mpfr'" >&2; exit 1; }

echo "== Windows build (MinGW-w64, Qt from $qt)"
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt;$mpfr" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DMACHINPI_WITH_BENCH=OFF >/dev/null
cmake --build build-windows -j"$(nproc)"

echo "== Windows tests under Wine"
# One test at a time: Wine's first start in a prefix and the window checks
# must not share the server with other tests.
(cd build-windows && ctest --output-on-failure --timeout 900)
echo "windows-check: passed in $(( $(date +%s) - started )) s"
