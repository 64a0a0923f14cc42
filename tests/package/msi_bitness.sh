#!/usr/bin/env bash
# The installers on 64-bit Windows, under wine64, whose msiexec installs a 32-bit package without
# running any 32-bit code:
#   msi_bitness.sh WIN32.msi WIN64.msi BUILD32 WIN32.zip
#   msi_bitness.sh --refused WIN32.msi WIN64.msi
# The 32-bit package is refused, silently (status 1603) and with its UI (a box naming the 64-bit
# package), and leaves nothing; --refused checks only that. Then the 32-bit package as it was
# before it refused 64-bit Windows (made here from the 32-bit zip's programs and BUILD32, without
# that condition) is installed, the simulated DLL of BUILD32 put beside it, and the 64-bit package
# installed over it leaves one product, registered under the 64-bit upgrade code alone, its folder
# with the 64-bit programs and both card hosts, the 32-bit folder with the DLL alone, which the
# installed command line names as left there, one Start-menu shortcut and one PATH entry: the
# product must not be installed before.
# Needs WINEPREFIX (an existing prefix), DISPLAY, and but for --refused wixl and msibuild; VLM_WINE
# names the Wine loader, wine64 when unset. Exits non-zero when a check fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/common.sh
source "$here/../../scripts/common.sh"
refused_only=no
[ "${1:-}" != --refused ] || { refused_only=yes; shift; }
{ [ $refused_only = no ] && [ $# -eq 4 ]; } || { [ $refused_only = yes ] && [ $# -eq 2 ]; } ||
    { echo "usage: $0 WIN32.msi WIN64.msi BUILD32 WIN32.zip | --refused WIN32.msi WIN64.msi" >&2; exit 2; }
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
package32=$(absolute "$1") package64=$(absolute "$2") build32=${3:-} zip32=${4:-}
wine=${VLM_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
product="VLM-3307Q - UART config"
upgrade32="{6E0B3C52-8F1A-4D5E-9C27-3B8A41D07F32}"
upgrade64="{6E0B3C52-8F1A-4D5E-9C27-3B8A41D07F64}"
version=$(basename "$package64" -win64.msi)
version=${version##*-}

work=$(mktemp -d)
installer_pid=""
cleanup() {
    [ -z "$installer_pid" ] || kill "$installer_pid" 2>/dev/null || true
    rm -rf "$work"
}
on_exit cleanup
# shellcheck source=msi_probes.sh
source "$here/msi_probes.sh"

start_menus
folder64_windows="$(expand '%ProgramFiles%')\\$product"
folder32_windows="$(expand '%ProgramFiles(x86)%')\\$product"
folder64=$(unix_path "$folder64_windows") folder32=$(unix_path "$folder32_windows")
installed_files() { (cd "$1" 2>/dev/null && find . -type f | LC_ALL=C sort | tr '\n' ' ') || true; }
# Everything an install leaves: both folders, the shortcuts, PATH, the product's entries and any
# line of the registry naming it.
snapshot() {
    installed_files "$folder64"
    installed_files "$folder32"
    shortcuts
    system_path
    entries
    registry_traces
}

echo "-- $(basename "$package32") on 64-bit Windows"
before=$(snapshot)
entries_before=$(path_entries)
status=$(msiexec /i "$(windows_path "$package32")" /qn)
[ "$status" -eq $((1603 % 256)) ] && [ "$(snapshot)" = "$before" ] && status=0 || status=1
result $status "msiexec /i /qn is refused with 1603 and installs nothing"
[ $status -eq 0 ] || diff <(echo "$before") <(snapshot) | sed 's/^/  /' || true

# With its UI the installer shows the launch condition's message in a box; Wine's box ("Install
# Failed") traces the text it shows.
(
    status=0
    WINEDEBUG=-all,+msgbox timeout -k 10 300 "$wine" msiexec /i "$(windows_path "$package32")" \
        >/dev/null 2>"$work/box.log" || status=$?
    echo $status >"$work/box.status"
) &
installer_pid=$!
# The box is answered with Enter once it shows its text, again until the installer ends.
box="" seen=""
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
message=$(grep -a -o 'MSGBOX_OnInit L".*"' "$work/box.log" | head -n 1 | sed 's/^MSGBOX_OnInit L"//; s/"$//') || true
timeout 10 tail --pid="$installer_pid" -f /dev/null || kill "$installer_pid" 2>/dev/null || true
installer_pid=""
[ -n "$seen" ] && [[ $message == *"64-bit Windows"*"vlm3307q-uart-config-$version-win64.msi"* ]] && status=0 || status=1
result $status "msiexec /i shows a box that names vlm3307q-uart-config-$version-win64.msi: $message"
box_status=$(cat "$work/box.status" 2>/dev/null) || true
[ "$box_status" = $((1603 % 256)) ] && [ "$(snapshot)" = "$before" ] && status=0 || status=1
result $status "closing the box ends the installer with 1603 (it ended with ${box_status:-none}), and nothing is installed"
[ $status -eq 0 ] || diff <(echo "$before") <(snapshot) | sed 's/^/  /' || true

if [ $refused_only = yes ]; then
    finish
fi

echo "-- an earlier 32-bit install, then $(basename "$package64") over it"
[ -z "$(entries)" ] || result 1 "the product is installed before the test: $(entries)"
# The 32-bit package of this version as it was before it refused 64-bit Windows: the same rows
# without that launch condition.
mkdir "$work/stage"
unzip -q "$zip32" -d "$work/stage"
earlier=$work/earlier-win32.msi
"$here/../../scripts/make-msi.sh" "$build32" "$work/stage" win32 "$earlier" >/dev/null
msibuild "$earlier" -q "DELETE FROM \`LaunchCondition\` WHERE \`Condition\` = 'Installed OR NOT VersionNT64'"
[ -z "$(msiinfo export "$earlier" LaunchCondition | grep VersionNT64)" ] ||
    result 1 "the earlier 32-bit package still refuses 64-bit Windows"
status=$(msiexec /i "$(windows_path "$earlier")" /qn)
mapfile -t installed < <(entries)
[ "$status" -eq 0 ] && [ ${#installed[@]} -eq 1 ] && [ "$(installed_files "$folder32")" != "" ] &&
    [ "$(path_entries)" = "$entries_before"$'\n'"$folder32_windows\\" ] && upgrade_code_registered "$upgrade32" &&
    status=0 || status=1
result $status "the earlier 32-bit package installs into $folder32_windows (status $status): ${installed[*]:-no entry}"
earlier_code=$(product_code "${installed[0]%%|*}")
# The maker's DLL, as a user put it beside the 32-bit programs: no installer knows it.
cp "$build32/simulated-card/ZAVEL_OX952.DLL" "$folder32/"

status=$(msiexec /i "$(windows_path "$package64")" /qn)
result "$status" "msiexec /i /qn of $(basename "$package64") ends with status 0 (it ended with $status)"
mapfile -t installed < <(entries)
[ ${#installed[@]} -eq 1 ] && [ "${installed[0]#*|}" = "64|$version" ] && status=0 || status=1
result $status "one product is registered, the 64-bit one: ${installed[*]:-none}"
upgrade_code_registered "$upgrade64" && ! upgrade_code_registered "$upgrade32" && status=0 || status=1
result $status "its upgrade code is registered, the 32-bit product's is not"
traces=$(registry_traces "$earlier_code" | grep -i -v -F -e "$product" -e .exe || true)
[ -z "$traces" ] && status=0 || status=1
result $status "the 32-bit product code $earlier_code is gone from the registry${traces:+: $traces}"
files="./README.txt ./VLM3307Q_UART_config.exe ./vlm3307q-card-host32.exe ./vlm3307q-card-host64.exe ./vlm3307q-uart.exe "
[ "$(installed_files "$folder64")" = "$files" ] && [ "$(installed_files "$folder32")" = "./ZAVEL_OX952.DLL " ] &&
    status=0 || status=1
result $status "$folder64_windows holds the programs, both hosts and README.txt, and $folder32_windows only the DLL put there: $(installed_files "$folder64")| $(installed_files "$folder32")"
# The installed command line finds the DLL nowhere it looks, and says where it was left.
status=0
(cd "$work" && timeout -k 10 300 "$wine" "$folder64/vlm3307q-uart.exe" list >/dev/null 2>"$work/left.err") ||
    status=$?
[ "$status" -eq 5 ] && tr -d '\r' <"$work/left.err" | grep -q -i -F "$folder32_windows\ZAVEL_OX952.DLL" &&
    status=0 || status=1
result $status "vlm3307q-uart list ends with status 5 and names $folder32_windows\ZAVEL_OX952.DLL: $(tr -d '\r' <"$work/left.err" | tail -n 1 | LC_ALL=C tr -c '\n -~' '?')"
# shellcheck disable=SC2034 # the folder shortcut_target looks for
folder_windows=$folder64_windows
[ "$(shortcuts | wc -l)" -eq 1 ] && [ -n "$(shortcut_target "$(shortcuts)")" ] && status=0 || status=1
result $status "one Start-menu shortcut, to $folder64_windows\\VLM3307Q_UART_config.exe: $(shortcuts)"
[ "$(path_entries)" = "$entries_before"$'\n'"$folder64_windows\\" ] && status=0 || status=1
result $status "one PATH entry of the product, the 64-bit folder: $(system_path)"

finish
