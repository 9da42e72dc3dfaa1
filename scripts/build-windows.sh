#!/bin/sh
# Cross-builds the Windows program, the companion and the tests into
# build-windows/ with MinGW-w64, against Qt and MPFR built for it once per
# machine (scripts/build-qt-mingw.sh, scripts/build-mpfr-mingw.sh).
set -eu
cd "$(dirname "$0")/.."
scripts/ensure-packages.sh
scripts/ensure-windows-packages.sh
qt=$(scripts/build-qt-mingw.sh | tail -n 1)
[ -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ] || { echo "build-windows: no Qt for MinGW at '$qt'" >&2; exit 1; }
mpfr=$(scripts/build-mpfr-mingw.sh | tail -n 1)
[ -f "$mpfr/include/mpfr.h" ] || { echo "build-windows: no MPFR for MinGW at '$mpfr'" >&2; exit 1; }
tbb=$(scripts/build-tbb.sh mingw | tail -n 1)
[ -f "$tbb/bin/libtbb12.dll" ] || { echo "build-windows: no oneTBB for MinGW at '$tbb'" >&2; exit 1; }
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$qt;$mpfr;$tbb" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DMACHINPI_WITH_BENCH=OFF >/dev/null
cmake --build build-windows -j"$(nproc)"
