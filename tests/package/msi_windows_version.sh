#!/usr/bin/env bash
# The installers and the oldest Windows their programs start on:
#   msi_windows_version.sh WIN32.msi WIN64.msi
# Read from the packages: the 32-bit one opens with Windows Installer 3.1 (Windows XP SP3's) and
# refuses Windows before XP SP3, the 64-bit one refuses Windows before 7, each with a message that
# names the Windows it needs. Then under wine64 set to report Windows Vista, the 64-bit package is
# refused, silently (status 1603) and with its UI (a box naming Windows 7), and leaves nothing; set
# to Windows 7 it installs and uninstalls. Wine's own setting is restored at the end.
# Needs WINEPREFIX (an existing prefix), DISPLAY and msitools; VLM_WINE names the Wine loader,
# wine64 when unset. The product must not be installed before. Exits non-zero when a check fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/common.sh
source "$here/../../scripts/common.sh"
[ $# -eq 2 ] || { echo "usage: $0 WIN32.msi WIN64.msi" >&2; exit 2; }
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
package32=$(absolute "$1") package64=$(absolute "$2")
wine=${VLM_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
product="VLM-3307Q - UART config"

work=$(mktemp -d)
installer_pid=""
# shellcheck source=msi_probes.sh
source "$here/msi_probes.sh"
# Wine's setting, empty when it has none of its own (reg query then fails).
wine_version() { { windows reg query 'HKCU\Software\Wine' /v Version || true; } | sed -n 's/^ *Version *REG_SZ *//p'; }
set_wine_version() { windows reg add 'HKCU\Software\Wine' /v Version /d "$1" /f >/dev/null; }
version_before=$(wine_version)
cleanup() {
    [ -z "$installer_pid" ] || kill "$installer_pid" 2>/dev/null || true
    if [ -n "$version_before" ]; then
        set_wine_version "$version_before"
    else
        windows reg delete 'HKCU\Software\Wine' /v Version /f >/dev/null || true
    fi
    rm -rf "$work"
}
on_exit cleanup

echo "-- the packages' conditions"
summary32=$(msiinfo suminfo "$package32")
conditions32=$(msiinfo export "$package32" LaunchCondition)
conditions64=$(msiinfo export "$package64" LaunchCondition)
installer32=$(sed -n 's/^Version: \([0-9]*\).*/\1/p' <<<"$summary32")
[ -n "$installer32" ] && [ "$installer32" -le 301 ] && status=0 || status=1
result $status "the 32-bit package asks for Windows Installer ${installer32:-?}, no more than XP SP3's 3.1 (301)"
grep -qF $'Installed OR VersionNT > 501 OR (VersionNT = 501 AND ServicePackLevel >= 3)\tThis package needs Windows XP with Service Pack 3 or later.' \
    <<<"$conditions32" && status=0 || status=1
result $status "the 32-bit package refuses Windows before XP SP3, naming XP SP3"
grep -qF $'Installed OR VersionNT64 >= 601\tThis package needs Windows 7 or later.' <<<"$conditions64" &&
    status=0 || status=1
result $status "the 64-bit package refuses Windows before 7, naming Windows 7"

start_menus
snapshot() {
    shortcuts
    system_path
    entries
    registry_traces
}

echo "-- $(basename "$package64") on Windows Vista"
set_wine_version vista
[ "$(wine_version)" = vista ] || result 1 "Wine reports Windows Vista"
before=$(snapshot)
status=$(msiexec /i "$(windows_path "$package64")" /qn)
[ "$status" -eq $((1603 % 256)) ] && [ "$(snapshot)" = "$before" ] && status=0 || status=1
result $status "msiexec /i /qn is refused with 1603 and installs nothing"
# With its UI the installer shows the launch condition's message in a box; Wine's box ("Install
# Failed") traces the text it shows. The box is answered with Enter until the installer ends.
(
    WINEDEBUG=-all,+msgbox timeout -k 10 300 "$wine" msiexec /i "$(windows_path "$package64")" \
        >/dev/null 2>"$work/box.log" || true
) &
installer_pid=$!
seen=""
for _ in $(seq 600); do
    kill -0 "$installer_pid" 2>/dev/null || break
    box=$(xdotool search --onlyvisible --name '^Install Failed$' 2>/dev/null | head -n 1) || true
    if [ -n "$box" ] && grep -q -a MSGBOX_OnInit "$work/box.log"; then
        seen=yes
        xdotool key --window "$box" Return 2>/dev/null || true
        sleep 0.5
    fi
    sleep 0.1
done
timeout 10 tail --pid="$installer_pid" -f /dev/null || kill "$installer_pid" 2>/dev/null || true
installer_pid=""
message=$(grep -a -o 'MSGBOX_OnInit L".*"' "$work/box.log" | head -n 1 | sed 's/^MSGBOX_OnInit L"//; s/"$//') || true
[ -n "$seen" ] && [[ $message == *"needs Windows 7 or later"* ]] && [ "$(snapshot)" = "$before" ] &&
    status=0 || status=1
result $status "msiexec /i shows a box that names Windows 7, and installs nothing: $message"

echo "-- $(basename "$package64") on Windows 7"
set_wine_version win7
[ "$(wine_version)" = win7 ] || result 1 "Wine reports Windows 7"
status=$(msiexec /i "$(windows_path "$package64")" /qn)
mapfile -t installed < <(entries)
[ "$status" -eq 0 ] && [ ${#installed[@]} -eq 1 ] && status=0 || status=1
result $status "msiexec /i /qn installs (status $status): ${installed[*]:-no entry}"
status=$(msiexec /x "$(windows_path "$package64")" /qn)
[ "$status" -eq 0 ] && [ -z "$(entries)" ] && status=0 || status=1
result $status "msiexec /x /qn uninstalls (status $status)"

finish
