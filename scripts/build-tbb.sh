#!/bin/sh
# Builds oneTBB from Debian's source package, once per machine, for one of:
#   scripts/build-tbb.sh mingw    64-bit Windows with MinGW-w64: libtbb12.dll in bin/,
#                                 its import library in lib/, which the Windows programs load
#   scripts/build-tbb.sh thread   Linux with clang's ThreadSanitizer, for the ThreadSanitizer
#                                 build: it sees the synchronisation inside the library,
#                                 which it cannot in Debian's uninstrumented libtbb.so
# Cached like Qt, keyed by the version and this script's revision; prints the
# prefix, for CMAKE_PREFIX_PATH, on its last line.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
revision=1
variant="${1:-}"
case "$variant" in
    mingw | thread) ;;
    *) echo "usage: scripts/build-tbb.sh mingw|thread" >&2; exit 2 ;;
esac
version=$(dpkg-query -W -f='${Version}' libtbb-dev 2>/dev/null | sed 's/^[0-9]*://; s/-.*//')
[ -n "$version" ] || { echo "build-tbb: libtbb-dev must be installed (its version names the build)" >&2; exit 1; }
cache="${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/machinpi"
prefix="$cache/onetbb-$version-$variant-r$revision"
if [ -f "$prefix/lib/cmake/TBB/TBBConfig.cmake" ]; then
    echo "$prefix"
    exit 0
fi
log() { echo "build-tbb: $*" >&2; }
"$here/scripts/ensure-deb-src.sh"
work="$cache/build-tbb-$variant-r$revision"
staging="$prefix.partial"
rm -rf "$work" "$staging"
mkdir -p "$work"
cd "$work"
log "fetching the source of onetbb"
apt-get source -qq onetbb >"$work/source.log" 2>&1 || { log "apt-get source failed (log $work/source.log)"; exit 1; }
source_dir=$(ls -d onetbb-*/ | head -1)
# The library alone: no tests, no allocator, warnings not errors (the
# compilers here are newer than the release's).
set -- -G Ninja -DTBB_TEST=OFF -DTBBMALLOC_BUILD=OFF -DTBB_STRICT=OFF -DCMAKE_INSTALL_PREFIX="$staging"
if [ "$variant" = mingw ]; then
    set -- "$@" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DTBB_ENABLE_IPO=OFF
else
    export CC=clang CXX=clang++
    set -- "$@" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTBB_SANITIZE=thread
fi
log "building oneTBB $version ($variant)"
(cmake -S "$source_dir" -B build "$@" && cmake --build build -j"$(nproc)" && cmake --install build) \
    >"$work/build.log" 2>&1 || { log "the build failed (log $work/build.log)"; exit 1; }
cp "$source_dir/LICENSE.txt" "$staging/LICENSE-oneTBB.txt"
mv "$staging" "$prefix"
cd "$cache" && rm -rf "$work"
log "done: $prefix"
echo "$prefix"
