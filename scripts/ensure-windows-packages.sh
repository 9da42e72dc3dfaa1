#!/bin/sh
# Installs the Debian packages the Windows build, its tests under Wine and the
# packages need, when missing: the MinGW-w64 compilers, Wine, Ninja, the tools
# for building Qt and MPFR from source, xdotool for the real-window check, zip.
set -eu
packages="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 ninja-build
m4 make dpkg-dev xz-utils xdotool zip unzip xclip file imagemagick librsvg2-bin"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
