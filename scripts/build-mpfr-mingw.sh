#!/bin/sh
# Builds GMP and MPFR for 64-bit Windows with MinGW-w64, once per machine,
# from Debian's source packages.  GMP comes twice: as a DLL (libgmp-10.dll in
# bin/, its import library libgmp.dll.a in lib/), which the programs load and
# a user may replace, as LGPL asks; and as a static library (libgmp.a), which
# MPFR, the test reference for π's decimals, and the reference program that
# runs without any DLL link.  GMP cannot build both from one configure on
# Windows, so the DLL is a second build; the header is the static build's,
# which serves both.  Cached like Qt, keyed by the versions and this script's revision;
# prints the prefix on its last line.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
revision=2
host=x86_64-w64-mingw32
gmp_version=$(dpkg-query -W -f='${Version}' libgmp-dev 2>/dev/null | sed 's/^[0-9]*://; s/+.*//; s/-.*//')
mpfr_version=$(dpkg-query -W -f='${Version}' libmpfr-dev 2>/dev/null | sed 's/^[0-9]*://; s/-.*//')
[ -n "$gmp_version" ] && [ -n "$mpfr_version" ] ||
    { echo "build-mpfr-mingw: libgmp-dev and libmpfr-dev must be installed (their versions name the build)" >&2; exit 1; }
cache="${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/machinpi"
prefix="$cache/mpfr-$mpfr_version-gmp-$gmp_version-mingw64-r$revision"
if [ -f "$prefix/include/mpfr.h" ] && [ -f "$prefix/lib/libmpfr.a" ] && [ -f "$prefix/bin/libgmp-10.dll" ]; then
    echo "$prefix"
    exit 0
fi
log() { echo "build-mpfr-mingw: $*" >&2; }
for tool in $host-gcc-posix m4 make; do
    command -v "$tool" >/dev/null || { log "$tool is missing (scripts/ensure-windows-packages.sh installs it)"; exit 1; }
done
"$here/scripts/ensure-deb-src.sh"
work="$cache/build-mpfr-r$revision"
staging="$prefix.partial"
rm -rf "$work" "$staging"
mkdir -p "$work"
cd "$work"
log "fetching the sources of gmp and mpfr4"
apt-get source -qq gmp mpfr4 >"$work/source.log" 2>&1 || { log "apt-get source failed (log $work/source.log)"; exit 1; }
export CC="$host-gcc-posix" CXX="$host-g++-posix"
# Debian's +dfsg sources drop the manuals; their makefiles are not needed here.
stub_doc() {
    mkdir -p "$1/doc"
    [ -f "$1/doc/Makefile.in" ] || printf 'all:\ninstall:\nclean:\ndistclean:\n' >"$1/doc/Makefile.in"
}
gmp_dir=$(ls -d gmp-*/ | head -1)
stub_doc "$gmp_dir"
cp -a "$gmp_dir" gmp-shared
log "building GMP $gmp_version"
(cd "$gmp_dir" && ./configure --host=$host --prefix="$staging" --enable-static --disable-shared \
    && make -j"$(nproc)" && make install) >"$work/gmp.log" 2>&1 || { log "GMP failed (log $work/gmp.log)"; exit 1; }
log "building GMP $gmp_version as a DLL"
# Without CXX: libtool's configuration of a C++ compiler it does not take for
# GCC would give the C library MSVC's names, the import library in the DLL's place.
(cd gmp-shared && env -u CXX ./configure --host=$host --prefix="$work/gmp-dll" --disable-static \
    --enable-shared && make -j"$(nproc)" && make install) >"$work/gmp-dll.log" 2>&1 ||
    { log "the GMP DLL failed (log $work/gmp-dll.log)"; exit 1; }
log "building MPFR $mpfr_version"
mpfr_dir=$(ls -d mpfr4-*/ | head -1)
stub_doc "$mpfr_dir"
(cd "$mpfr_dir" && ./configure --host=$host --prefix="$staging" --with-gmp="$staging" --enable-static --disable-shared \
    && make -j"$(nproc)" && make install) >"$work/mpfr.log" 2>&1 || { log "MPFR failed (log $work/mpfr.log)"; exit 1; }
# Beside the static library only now, so that MPFR's configure saw that one alone.
mkdir -p "$staging/bin"
cp "$work/gmp-dll/bin/libgmp-10.dll" "$staging/bin/"
cp "$work/gmp-dll/lib/libgmp.dll.a" "$staging/lib/"
mv "$staging" "$prefix"
cd "$cache" && rm -rf "$work"
log "done: $prefix"
echo "$prefix"
