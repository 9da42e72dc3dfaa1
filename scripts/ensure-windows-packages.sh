#!/bin/sh
# Installs the Debian packages the Windows build, its tests under Wine and the
# packages need, when missing: the MinGW-w64 compilers, Wine, Ninja, the tools
# for building Qt and MPFR from source, xdotool and xclip for the real-window
# check, the icon's converters, zip, NSIS for the installer.
set -eu
exec "$(dirname "$0")/ensure-packages.sh" g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
    binutils-mingw-w64-x86-64 wine64 ninja-build m4 make dpkg-dev xz-utils xdotool xclip xvfb x11-utils \
    imagemagick librsvg2-bin zip unzip file nsis binutils python3
