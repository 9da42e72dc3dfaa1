#!/bin/sh
# Builds and checks the packages:
#   scripts/package.sh windows   dist/MachinPi-win64.zip: the two programs, the Qt DLLs and
#                                plugins they load, the MinGW runtime, LIESMICH.txt, the licences;
#                                checked by running it under Wine from a freshly unpacked copy;
#                                and dist/MachinPi-<version>-setup.exe, the installer (NSIS) of the
#                                same files, checked under Wine in a fresh prefix: installed with
#                                /S, run, found in the Start menu and "Apps & features", uninstalled
#   scripts/package.sh debian    dist/machinpi_<version>_amd64.deb (CPack, dependencies from the
#                                binaries); checked by lintian (any error or warning not overridden
#                                with a reason fails), its AppStream metadata, desktop entry and
#                                manual pages by their validators, then installed into a fresh
#                                Debian root, where the installed window starts under Xvfb and the
#                                companion runs
set -eu
cd "$(dirname "$0")/.."
here=$PWD
mkdir -p dist

# The DLLs a Windows binary loads that are found in the given folders,
# followed recursively; system DLLs are not among them.
copy_dlls() {
    binary="$1"
    target="$2"
    shift 2
    for dll in $(x86_64-w64-mingw32-objdump -p "$binary" | awk '/DLL Name:/{print $3}'); do
        [ -f "$target/$dll" ] && continue
        for dir in "$@"; do
            if [ -f "$dir/$dll" ]; then
                cp "$dir/$dll" "$target/"
                copy_dlls "$target/$dll" "$target" "$@"
                break
            fi
        done
    done
}

package_windows() {
    scripts/build-windows.sh
    qt=$(scripts/build-qt-mingw.sh | tail -n 1)
    # GMP's DLL (libgmp-10.dll), which a user may replace as LGPL asks.
    gmp=$(scripts/build-mpfr-mingw.sh | tail -n 1)
    # oneTBB's DLL (libtbb12.dll), which schedules binary splitting.
    tbb=$(scripts/build-tbb.sh mingw | tail -n 1)
    runtime_dirs=""
    for dll in libstdc++-6.dll libwinpthread-1.dll; do
        runtime_dirs="$runtime_dirs $(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)")"
    done
    stage="build-windows/package/MachinPi"
    rm -rf "build-windows/package"
    mkdir -p "$stage/platforms" "$stage/styles" "$stage/lizenzen"
    for exe in build-windows/app/MachinPi.exe build-windows/tools/machinpi-cli.exe; do
        x86_64-w64-mingw32-strip -o "$stage/$(basename "$exe")" "$exe"
    done
    cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
    cp "$qt/plugins/styles/"qwindowsvistastyle*.dll "$stage/styles/"
    # Qt's own words in German: Debian's translation of the same Qt version.
    mkdir -p "$stage/translations"
    cp /usr/share/qt6/translations/qtbase_de.qm "$stage/translations/"
    for binary in "$stage"/*.exe "$stage"/platforms/*.dll "$stage"/styles/*.dll; do
        # shellcheck disable=SC2086
        copy_dlls "$binary" "$stage" "$qt/bin" "$gmp/bin" "$tbb/bin" $runtime_dirs
    done
    # Both programs load GMP from a DLL of its own, which a user may replace.
    for exe in "$stage"/*.exe; do
        x86_64-w64-mingw32-objdump -p "$exe" | grep -q 'DLL Name: libgmp-10.dll' ||
            { echo "package: $(basename "$exe") does not load libgmp-10.dll" >&2; exit 1; }
    done
    for dll in libgmp-10.dll libtbb12.dll; do
        [ -f "$stage/$dll" ] || { echo "package: $dll is missing" >&2; exit 1; }
    done
    # Without their symbols the DLLs take about a third of the space.
    x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.dll "$stage"/platforms/*.dll "$stage"/styles/*.dll
    # Qt's licences, from Debian's base system (base-files), which every machine has.
    cp /usr/share/common-licenses/LGPL-3 "$stage/lizenzen/LGPL-3.0.txt"
    cp /usr/share/common-licenses/GPL-3 "$stage/lizenzen/GPL-3.0.txt"
    # Windows text files end their lines with CR LF.
    sed 's/$/\r/' app/LIESMICH.txt >"$stage/LIESMICH.txt"
    sed 's/$/\r/' LICENSE >"$stage/lizenzen/LICENSE.txt"
    # The terms of the compiler's runtime shipped beside the programs, from the
    # cross compiler's own Debian packages.
    sed 's/$/\r/' /usr/share/doc/gcc-mingw-w64-base/copyright >"$stage/lizenzen/GCC-Laufzeitbibliothek.txt"
    sed 's/$/\r/' /usr/share/doc/mingw-w64-common/copyright >"$stage/lizenzen/MinGW-w64.txt"
    # GMP, the DLL both programs load for binary splitting: LGPL 3 or GPL 2, as its Debian package says.
    sed 's/$/\r/' /usr/share/doc/libgmp10/copyright >"$stage/lizenzen/GMP.txt"
    cp /usr/share/common-licenses/GPL-2 "$stage/lizenzen/GPL-2.0.txt"
    # oneTBB, the DLL that schedules binary splitting: the Apache License 2.0, from its source.
    sed 's/$/\r/' "$tbb/LICENSE-oneTBB.txt" >"$stage/lizenzen/oneTBB.txt"
    rm -f dist/MachinPi-win64.zip
    (cd build-windows/package && zip -qr9 "$here/dist/MachinPi-win64.zip" MachinPi)
    echo "dist/MachinPi-win64.zip: $(du -h dist/MachinPi-win64.zip | cut -f1), $(unzip -l dist/MachinPi-win64.zip | tail -n 1 | awk '{print $2}') files"
    # Windows' file names ignore case: two that differ only in it would be one.
    clashes=$(unzip -Z1 dist/MachinPi-win64.zip | tr '[:upper:]' '[:lower:]' | sort | uniq -d)
    [ -z "$clashes" ] || { echo "package: names that Windows takes for one: $clashes" >&2; exit 1; }

    echo "== the zip, unpacked anywhere, under Wine with nothing else on its path"
    check=$(mktemp -d)
    trap 'rm -rf "$check"; scripts/wine-run.sh --stop' EXIT
    (cd "$check" && unzip -q "$here/dist/MachinPi-win64.zip")
    expected=$(scripts/wine-run.sh build-windows/tests/pi_reference_text.exe 100 | tr -d '\r')
    actual=$(scripts/wine-run.sh "$check/MachinPi/machinpi-cli.exe" 100 | tr -d '\r')
    [ "$actual" = "$expected" ] || { echo "package: machinpi-cli.exe 100 printed: $actual" >&2; exit 1; }
    echo "machinpi-cli.exe 100: MPFR's decimals"
    tests/wine_window_check.sh "$here/scripts/wine-run.sh" "$check/MachinPi/MachinPi.exe" \
        build-windows/tests/pi_reference_text.exe "$here/dist/MachinPi-win64-screenshot.png"

    echo "== the installer"
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
    setup="dist/MachinPi-$version-setup.exe"
    # The uninstaller removes exactly the files and folders staged, deepest first.
    list="build-windows/package/uninstall.nsh"
    (cd "$stage" && find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|    Delete "$INSTDIR\\&"|') >"$list"
    (cd "$stage" && find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|    RMDir "$INSTDIR\\&"|') >>"$list"
    rm -f dist/MachinPi-*-setup.exe
    makensis -INPUTCHARSET UTF8 -V2 -DVERSION="$version" -DSTAGE="$here/$stage" -DUNINSTALL_LIST="$here/$list" \
        -DICON="$here/build-windows/app/MachinPi.ico" -DOUTFILE="$here/$setup" app/MachinPi.nsi
    echo "$setup: $(du -h "$setup" | cut -f1)"
    tests/installer_check.sh "$here/scripts/wine-run.sh" "$here/$setup" \
        "$here/build-windows/tests/pi_reference_text.exe" "$version" "$here/dist/MachinPi-setup-screenshot.png"
}

package_debian() {
    scripts/ensure-packages.sh
    scripts/ensure-packages.sh lintian appstream desktop-file-utils man-db
    scripts/build.sh release
    rm -f dist/machinpi_*_amd64.deb
    (cd build && cpack -G DEB -B "$here/dist" >/dev/null)
    rm -rf dist/_CPack_Packages
    deb=$(ls dist/machinpi_*_amd64.deb | head -n 1)
    echo "$deb: $(du -h "$deb" | cut -f1)"
    dpkg-deb -f "$deb" Depends

    echo "== $deb as Debian's checkers see it"
    # The overrides the package carries are honoured; each says why.
    lint_status=0
    lint=$(lintian --fail-on error,warning "$deb" 2>&1) || lint_status=$?
    printf '%s\n' "$lint" | grep -v -e '^running with root privileges' -e '^$' || true
    [ "$lint_status" -eq 0 ] || { echo "package: lintian reports an error or a warning" >&2; exit 1; }
    echo "lintian: no error or warning"
    contents=$(mktemp -d)
    dpkg-deb -x "$deb" "$contents"
    appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml ||
        { echo "package: the AppStream metadata does not validate" >&2; rm -rf "$contents"; exit 1; }
    desktop-file-validate "$contents/usr/share/applications/machinpi.desktop" ||
        { echo "package: the desktop entry does not validate" >&2; rm -rf "$contents"; exit 1; }
    for page in "$contents"/usr/share/man/man1/*.1.gz "$contents"/usr/share/man/de/man1/*.1.gz; do
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || { echo "package: ${page#"$contents"}: $warnings" >&2; rm -rf "$contents"; exit 1; }
    done
    echo "AppStream metadata, desktop entry, manual pages: valid"
    rm -rf "$contents"

    echo "== $deb installed into a fresh Debian root"
    [ "$(id -u)" -eq 0 ] || { echo "package: the install check needs root (chroot)" >&2; exit 1; }
    command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
    tmp=${TMPDIR:-/tmp}
    base="$tmp/fresh-root"
    if [ ! -x "$base/usr/bin/apt-get" ]; then
        mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null)
        rm -rf "$base.base"
        debootstrap --variant=minbase bookworm "$base.base" "$mirror" >"$tmp/fresh-debootstrap.log" 2>&1 ||
            { echo "package: debootstrap failed (log $tmp/fresh-debootstrap.log)" >&2; exit 1; }
        mv "$base.base" "$base"
    fi
    root="$tmp/deb-check-root"
    rm -rf "$root"
    cp -a "$base" "$root"
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    mkdir -p "$root/check"
    cp "$deb" tests/xvfb_window_check.sh tests/xvfb_start.sh "$root/check/"
    for m in proc sys dev dev/pts; do mount --bind "/$m" "$root/$m"; done
    status=0
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root sh -c '
        set -eu
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /check/'"$(basename "$deb")"' >/check/install.log 2>&1 ||
            { tail -20 /check/install.log; exit 1; }
        # What the window check itself needs: an X server and the X tools.
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xvfb x11-utils imagemagick >/dev/null
        test "$(machinpi 25 | tail -n 1)" = "141592653589 793238462643 3"
        echo "installed companion: machinpi 25 is right"
        /check/xvfb_window_check.sh /usr/bin/MachinPi /check/screenshot.png
        test -f /usr/share/applications/machinpi.desktop
        test -f /usr/share/icons/hicolor/scalable/apps/machinpi.svg
        test -f /usr/share/icons/hicolor/48x48/apps/machinpi.png
        test -f /usr/share/metainfo/io.github.machinpi.MachinPi.metainfo.xml
        test "$(machinpi --version)" = "machinpi '"$(dpkg-deb -f "$deb" Version)"'"
        echo "installed: the desktop entry, the icons, the AppStream metadata, the version"
    ' || status=$?
    for m in dev/pts dev sys proc; do umount "$root/$m"; done
    [ -f "$root/check/screenshot.png" ] && cp "$root/check/screenshot.png" dist/machinpi-deb-screenshot.png
    [ "$status" -eq 0 ] || { echo "package: the installed package failed its check" >&2; exit 1; }
    echo "package: $deb installs and runs in a fresh Debian root"
}

case "${1:-}" in
    windows) package_windows ;;
    debian) package_debian ;;
    *) echo "usage: scripts/package.sh windows|debian" >&2; exit 2 ;;
esac
