#!/bin/sh
# Installs the Debian packages the build, the tests and the window need, when missing;
# with arguments, those packages instead.
set -eu
packages="cmake g++ make pkg-config ninja-build libgtest-dev libbenchmark-dev libmpfr-dev libgmp-dev libtbb-dev
libflint-arb-dev dpkg-dev xz-utils
qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev fonts-liberation xvfb x11-utils xauth imagemagick locales
libxcb-cursor0 clang libclang-rt-14-dev valgrind librsvg2-bin
python3-pyatspi gir1.2-atspi-2.0 at-spi2-core dbus-daemon xclip"
[ "$#" -gt 0 ] && packages="$*"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
