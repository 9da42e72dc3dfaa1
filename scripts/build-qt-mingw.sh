#!/bin/sh
# Builds Qt 6 (qtbase: Core, Gui, Widgets, Test, the windows and offscreen
# platform plugins, the Windows styles) for 64-bit Windows with MinGW-w64, once
# per machine, from Debian's qt6-base source package, with the native Qt as host
# tools.  The result goes to a cache outside the work tree, keyed by the Qt
# version and this script's revision; a second call finds it and does nothing.
# Prints the installed prefix on its last line.
#
# A build interrupted halfway leaves only its build tree (which the next call
# continues); the prefix is complete exactly when it exists.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
revision=1          # raise when the configuration below changes
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed 's/+.*//')
[ -n "$qt_version" ] || { echo "build-qt-mingw: the native qt6-base-dev is not installed" >&2; exit 1; }
cache="${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/machinpi"
prefix="$cache/qt-$qt_version-mingw64-r$revision"
if [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "$prefix"
    exit 0
fi
log() { echo "build-qt-mingw: $*" >&2; }
for tool in x86_64-w64-mingw32-g++-posix ninja cmake dpkg-source; do
    command -v "$tool" >/dev/null || { log "$tool is missing (scripts/ensure-windows-packages.sh installs it)"; exit 1; }
done

src="$cache/src"
mkdir -p "$src"
source_dir=$(ls -d "$src"/qtbase-everywhere-src-"$qt_version" 2>/dev/null || true)
if [ -z "$source_dir" ]; then
    "$here/scripts/ensure-deb-src.sh"
    log "fetching the source of qt6-base $qt_version"
    (cd "$src" && apt-get source -qq --download-only "qt6-base=$(dpkg-query -W -f='${Version}' qt6-base-dev)" >&2)
    log "unpacking"
    (cd "$src" && tar xf qt6-base_"$qt_version"*.orig.tar.xz)
    source_dir="$src/qtbase-everywhere-src-$qt_version"
fi

build="$cache/build-qt-$qt_version-mingw64-r$revision"
staging="$prefix.partial"
if [ ! -f "$build/build.ninja" ]; then
    rm -rf "$build"
    log "configuring (about a minute)"
    # Debian's source lacks the Wintab and Direct2D parts; no SQL, network,
    # D-Bus or print support; every third-party library bundled.
    cmake -G Ninja -S "$source_dir" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$staging" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
        -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_doubleconversion=OFF -DFEATURE_sql_sqlite=OFF >"$cache/qt-configure.log" 2>&1 ||
        { log "configure failed (log $cache/qt-configure.log)"; tail -20 "$cache/qt-configure.log" >&2; exit 1; }
fi
log "building (about 35 minutes on 2 cores the first time; log $cache/qt-build.log)"
ninja -C "$build" -j"$(nproc)" >"$cache/qt-build.log" 2>&1 &
ninja_pid=$!
while kill -0 "$ninja_pid" 2>/dev/null; do
    sleep 60
    progress=$(grep -o '^\[[0-9]*/[0-9]*\]' "$cache/qt-build.log" | tail -1 || true)
    [ -n "$progress" ] && log "$progress"
done
wait "$ninja_pid" || { log "build failed (log $cache/qt-build.log)"; tail -30 "$cache/qt-build.log" >&2; exit 1; }
rm -rf "$staging"
cmake --install "$build" >"$cache/qt-install.log" 2>&1 || { log "install failed (log $cache/qt-install.log)"; exit 1; }
# Only a finished install becomes the prefix.
mv "$staging" "$prefix"
log "done: $prefix ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
