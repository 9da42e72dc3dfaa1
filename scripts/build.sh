#!/bin/sh
# Configures and builds one variant of the project:
#   scripts/build.sh            Release into build/
#   scripts/build.sh sanitize   AddressSanitizer + UndefinedBehaviorSanitizer into build-sanitize/
#   scripts/build.sh thread     the Qt-free core and its tests with ThreadSanitizer (clang) into build-thread/,
#                               against oneTBB built with it (scripts/build-tbb.sh thread)
#   scripts/build.sh fuzz       the core and its libFuzzer targets (clang) into build-fuzz/
set -eu
cd "$(dirname "$0")/.."
variant="${1:-release}"
case "$variant" in
    release)
        cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build build -j"$(nproc)" ;;
    sanitize)
        cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMACHINPI_SANITIZE=ON \
              -DMACHINPI_WITH_BENCH=OFF >/dev/null
        cmake --build build-sanitize -j"$(nproc)" ;;
    thread)
        tbb=$(scripts/build-tbb.sh thread | tail -n 1)
        CC=clang CXX=clang++ cmake -S . -B build-thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_PREFIX_PATH="$tbb" \
              -DMACHINPI_THREAD_SANITIZE=ON -DMACHINPI_WITH_WINDOW=OFF -DMACHINPI_WITH_BENCH=OFF >/dev/null
        cmake --build build-thread -j"$(nproc)" --target core_tests machinpi ;;
    fuzz)
        CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMACHINPI_FUZZ=ON \
              -DMACHINPI_FUZZ_SECONDS="${MACHINPI_FUZZ_SECONDS:-30}" >/dev/null
        cmake --build build-fuzz -j"$(nproc)" ;;
    *)
        echo "usage: scripts/build.sh [release|sanitize|thread|fuzz]" >&2
        exit 2 ;;
esac
