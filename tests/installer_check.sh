#!/bin/sh
# The Windows installer under Wine, in a fresh prefix, as a user runs it:
#   installer_check.sh WINE_RUN SETUP.exe pi_reference_text.exe VERSION SCREENSHOT
# /S installs for the current user; the installed companion prints MPFR's
# decimals, the installed window opens; the Start-menu entry points at the
# program; "Apps & features" finds the uninstaller with its name, version,
# publisher, icon and size; the uninstaller with /S takes all of it away.
set -eu
wine_run="$1"
setup="$2"
reference="$3"
version="$4"
screenshot="$5"
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d)
export MACHINPI_WINEPREFIX="$prefix"
trap '"$wine_run" --stop; rm -rf "$prefix"' EXIT
fail() {
    echo "installer: $*" >&2
    exit 1
}
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\MachinPi'

"$wine_run" "$setup" /S </dev/null >/dev/null 2>&1 || fail "$setup /S failed"
user_dir=$(ls -d "$prefix"/drive_c/users/*/AppData 2>/dev/null | grep -v '/Public/' | head -n 1)
[ -n "$user_dir" ] || fail "the prefix has no user folder"
installed="$user_dir/Local/Programs/MachinPi"
[ -f "$installed/MachinPi.exe" ] && [ -f "$installed/machinpi-cli.exe" ] ||
    fail "nothing installed in the user's programs folder: $(ls "$user_dir/Local/Programs" 2>&1)"
echo "installed into $(printf '%s' "${installed#"$prefix"/drive_c/}" | sed 's|^|C:/|')"

expected=$("$wine_run" "$reference" 1000 | tr -d '\r')
actual=$("$wine_run" "$installed/machinpi-cli.exe" 1000 | tr -d '\r')
[ "$actual" = "$expected" ] || fail "the installed machinpi-cli.exe 1000 printed: $(printf '%s' "$actual" | head -c 200)"
[ "$("$wine_run" "$installed/machinpi-cli.exe" --version | tr -d '\r')" = "machinpi $version" ] ||
    fail "the installed machinpi-cli.exe --version is not $version"
echo "installed machinpi-cli.exe 1000: MPFR's decimals; --version: $version"

# The Start-menu entry: a shortcut whose target is the installed program.
link=$(ls "$user_dir/Roaming/Microsoft/Windows/Start Menu/Programs/"*.lnk 2>/dev/null | head -n 1)
[ -n "$link" ] || fail "no Start-menu entry"
{ strings -a "$link"; strings -a -el "$link"; } | grep -qi 'AppData\\Local\\Programs\\MachinPi\\MachinPi.exe' ||
    fail "the Start-menu entry $(basename "$link") does not point at the installed MachinPi.exe"
echo "Start-menu entry: $(basename "$link") -> MachinPi.exe"

# The Uninstall key as a .reg file (UTF-16), which keeps the names' π.
"$wine_run" reg export "$key" 'C:\uninstall-key.reg' /y >/dev/null 2>&1 || fail "no Uninstall key $key"
values=$(iconv -f UTF-16 -t UTF-8 "$prefix/drive_c/uninstall-key.reg" | tr -d '\r')
for value in '"DisplayName"="Machin-π"' "\"DisplayVersion\"=\"$version\"" '"Publisher"="Die Machin-π-Entwickler"' \
    '"DisplayIcon"="C:\\\\users\\\\.*\\\\MachinPi\\\\MachinPi.exe,0"' \
    '"UninstallString"=".*Deinstallieren.exe\\""' '"QuietUninstallString"=".*Deinstallieren.exe\\" /S"' \
    '"EstimatedSize"=dword:[0-9a-f]*'; do
    printf '%s\n' "$values" | grep -qx "$value" || fail "the Uninstall key lacks $value; it holds: $values"
done
size=$(printf '%s\n' "$values" | sed -n 's/^"EstimatedSize"=dword://p')
[ $((0x$size)) -gt 1000 ] || fail "EstimatedSize $((0x$size)) KiB is not the installed size"
echo "Uninstall key: name, version, publisher, icon, uninstaller, $((0x$size)) KiB"

"$here/wine_window_check.sh" "$wine_run" "$installed/MachinPi.exe" "$reference" "$screenshot"

# The uninstaller copies itself away and returns at once; the folder goes after.
"$wine_run" "$installed/Deinstallieren.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller /S failed"
for _ in $(seq 1 120); do
    [ -e "$installed" ] || break
    sleep 0.5
done
[ ! -e "$installed" ] || fail "after uninstalling the folder still holds: $(ls -R "$installed" | head -20)"
[ ! -e "$link" ] || fail "after uninstalling the Start-menu entry is still there"
if "$wine_run" reg query "$key" >/dev/null 2>&1; then fail "after uninstalling the Uninstall key is still there"; fi
echo "uninstalled: the folder, the Start-menu entry and the Uninstall key are gone"
