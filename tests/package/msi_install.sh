#!/usr/bin/env bash
# The Windows installer as a fleet's script uses it, under Wine:
#   msi_install.sh [--no-programs] PACKAGE.msi NEWER.msi NEWER_VERSION LIBRARY SCENARIO [REBUILT.msi]
# installs PACKAGE silently and checks the files in Program Files (the programs and the card host
# of the package's bitness, and in the 64-bit package the 32-bit host too), the Start-menu shortcut, the folder's PATH entry
# and the Programs and Features entry; installs PACKAGE again and finds nothing changed; runs the
# installed vlm3307q-uart found through PATH, with the simulated LIBRARY placed beside it, which
# keeps the user's simulated-card state in %LOCALAPPDATA%; starts the installed window through the
# shortcut and finds it by its caption; installs REBUILT, when given (the same programs and
# version, made again), and finds it in place of the first, with exactly one product registered
# and the library put into the folder kept; installs NEWER (the same programs, NEWER_VERSION) and
# finds it in place of the one installed, with exactly one product registered; finds PACKAGE refused over
# it; uninstalls silently and finds no file, shortcut, PATH entry or registry key of the product
# left, and the user's state as it was.
# --no-programs installs and uninstalls only, without running the installed programs.
#   msi_install.sh --newer BUILD ZIP VERSION OUTPUT.msi
# makes NEWER from the programs in the zip of BUILD's bitness (with wixl, which the 32-bit tree
# lacks: on the host); with VERSION empty, of BUILD's own version: a REBUILT package.
# Needs WINEPREFIX set (a fresh one is made there when missing), and DISPLAY unless --no-programs;
# VLM_WINE names the Wine loader, wine64 when unset. Exits non-zero when a check fails.
# Wine 8.0's installer differs from Windows where the checks allow for it: it puts a per-machine
# shortcut into the installing user's Start menu (ProgramMenuFolder is always per user in Wine);
# it writes the shortcut again on a second install of the same package, with the times of the
# folders on its way, so the second install comes straight after the first and the shortcut is
# compared by the program it names; and a rebuild that kept the installed product's code, which
# Windows Installer refuses with 1638, it installs with status 0, keeping the first product
# registered under its code. (Its uninstall's empty PATH entry: below.)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/common.sh
source "$here/../../scripts/common.sh"

if [ "${1:-}" = --newer ]; then
    [ $# -eq 5 ] || { echo "usage: $0 --newer BUILD ZIP VERSION OUTPUT.msi" >&2; exit 2; }
    stage=$(mktemp -d)
    on_exit rm -rf "$stage"
    unzip -q "$3" -d "$stage"
    suffix=$(basename "$3" .zip)
    "$here/../../scripts/make-msi.sh" "$2" "$stage" "${suffix##*-}" "$5" "$4"
    exit
fi

programs=yes
[ "${1:-}" != --no-programs ] || { programs=no; shift; }
[ $# -eq 5 ] || [ $# -eq 6 ] ||
    { echo "usage: $0 [--no-programs] PACKAGE.msi NEWER.msi NEWER_VERSION LIBRARY SCENARIO [REBUILT.msi]" >&2; exit 2; }
package=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
newer=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
newer_version=$3
library=$4
scenario=$5
rebuilt=""
[ $# -lt 6 ] || rebuilt=$(cd "$(dirname "$6")" && pwd)/$(basename "$6")
rebuilt_code=""
wine=${VLM_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
# Wine would copy each shortcut into the desktop's own menus, outside the prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
product="VLM-3307Q - UART config"
caption=" VLM-3307Q  -  UART config  (v.1.02)"

work=$(mktemp -d)
program_pid=""
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    rm -rf "$work"
}
on_exit cleanup

# shellcheck source=../e2e/win32_start.sh
source "$here/../e2e/win32_start.sh"
# shellcheck disable=SC2034 # the pause of user_story.sh's click
step_pause=0.4
# shellcheck source=../e2e/user_story.sh
source "$here/../e2e/user_story.sh"

# shellcheck source=msi_probes.sh
source "$here/msi_probes.sh"
# A prefix named but not there yet is made, with windows Wine draws itself, as the window's tests
# expect without a window manager.
if [ ! -d "$WINEPREFIX" ]; then
    timeout -k 10 900 "$wine" wineboot --init >/dev/null 2>&1 || true
    windows reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
fi

# Where this Windows puts the package's folder and shortcut.
if [[ $package == *-win64.msi ]]; then
    program_files=$(expand '%ProgramFiles%')
else
    program_files=$(expand '%ProgramFiles(x86)%')
    # A 32-bit Windows has no Program Files (x86): its Program Files is the 32-bit one.
    [ "$program_files" != '%ProgramFiles(x86)%' ] || program_files=$(expand '%ProgramFiles%')
fi
folder_windows="$program_files\\$product"
# What the folder holds: the 64-bit package, for 64-bit Windows, holds the 32-bit host as well.
files="./README.txt ./VLM3307Q_UART_config.exe ./vlm3307q-card-host32.exe ./vlm3307q-uart.exe "
[[ $package != *-win64.msi ]] ||
    files="./README.txt ./VLM3307Q_UART_config.exe ./vlm3307q-card-host32.exe ./vlm3307q-card-host64.exe ./vlm3307q-uart.exe "
installed_files() { (cd "$folder" && find . -type f | LC_ALL=C sort | tr '\n' ' '); }
folder=$(unix_path "$folder_windows")
start_menus
user_state=$(unix_path "$(expand '%LOCALAPPDATA%')\\vlm3307q-uart-config\\simulated-cards.state")

# Everything an install leaves: files with their contents and times, the shortcut, PATH, entries.
snapshot() {
    (cd "$folder" 2>/dev/null && find . -type f -printf '%p %s %T@\n' -exec sha1sum {} + | sort) || true
    shortcuts | while read -r link; do echo "$link $(stat -c %s "$link") $(shortcut_target "$link")"; done
    system_path
    entries
}

echo "-- $(basename "$package"): a silent install"
path_before=$(system_path)
entries_before=$(path_entries)
traces=$(registry_traces)
[ -z "$traces" ] || fail "this Windows names the product before the install: $traces"
status=$(msiexec /i "$(windows_path "$package")" /qn)
result "$status" "msiexec /i /qn ends with status 0 (it ended with $status)"
[ -d "$folder" ] || fail "no folder $folder_windows"
[ "$(installed_files)" = "$files" ] && status=0 || status=1
result $status "$folder_windows holds the programs, their hosts and README.txt, and no DLL: $(installed_files)"
[ "$(shortcuts | wc -l)" -eq 1 ] && [ -n "$(shortcut_target "$(shortcuts)")" ] && status=0 || status=1
result $status "one Start-menu shortcut, to $folder_windows\VLM3307Q_UART_config.exe: $(shortcuts)"
[ "$(system_path)" = "$path_before;$folder_windows\\" ] && status=0 || status=1
result $status "the system PATH is what it was with the folder appended: $(system_path)"
mapfile -t installed < <(entries)
[ ${#installed[@]} -eq 1 ] || fail "Programs and Features has ${#installed[@]} entries of the product"
key=${installed[0]}
first_code=$(product_code "${key%%|*}")
[ "$(entry_value "$key" DisplayVersion)|$(entry_value "$key" Publisher)" = "1.02|Zavel" ] && status=0 || status=1
result $status "Programs and Features: $product, version $(entry_value "$key" DisplayVersion), by $(entry_value "$key" Publisher)"

echo "-- the same package again"
before=$(snapshot)
status=$(msiexec /i "$(windows_path "$package")" /qn)
result "$status" "a second msiexec /i /qn of the same package ends with status 0 (it ended with $status)"
after=$(snapshot)
[ "$after" = "$before" ] && status=0 || status=1
result $status "it changed no file, shortcut, PATH entry or Programs and Features entry"
[ $status -eq 0 ] || diff <(echo "$before") <(echo "$after") | sed 's/^/  /' || true

if [ $programs = yes ]; then
    echo "-- the installed programs"
    cp "$library" "$folder/"
    ZAVEL_OX952_SIM_SCENARIO=$(windows_path "$scenario")
    export ZAVEL_OX952_SIM_SCENARIO
    unset ZAVEL_OX952_SIM_STATE ZAVEL_OX952_SIM_TRACE
    # From a folder of its own, found through PATH as any console finds it.
    out=$(cd "$work" && timeout -k 10 300 "$wine" cmd /c "cd /d C:\\ && vlm3307q-uart list" 2>"$work/errors" | tr -d '\r') || true
    [ "$out" = $'VLM-3307Q (Index=1, BUS=3, SLOT=5, sn. SIM-0001)\nVLM-3307Q (Index=2, BUS=3, SLOT=6, sn. SIM-0002)' ] && status=0 || status=1
    result $status "vlm3307q-uart list, found through PATH, lists the simulated cards: $(tr '\n' '|' <<<"$out")"
    # A change the simulated library keeps in the user's own state file, which the package never
    # installed and must never remove.
    out=$(timeout -k 10 300 "$wine" cmd /c "vlm3307q-uart write --card 1 UART1=none" 2>>"$work/errors" | tr -d '\r') || true
    [ -s "$user_state" ] && grep -q "^changed" <<<"$out" && status=0 || status=1
    result $status "vlm3307q-uart write keeps the card's state in %LOCALAPPDATA%: $(tr -d '\r' <"$user_state" 2>/dev/null | head -n 1)"

    # The window from the Start menu's shortcut, found by its exact caption, ended with Konec.
    # Wine's start opens a shortcut without a process to wait for: the window names its own.
    timeout -k 10 300 "$wine" start /unix "$(shortcuts)" 2>"$work/program.log" ||
        fail "start could not open the shortcut"
    for _ in $(seq $((${VLM_WINDOW_WAIT:-30} * 10))); do
        window=$(xdotool search --onlyvisible --name "^ VLM-3307Q  -  UART config  \(v\.1\.02\)\$" | head -n 1) || true
        [ -z "$window" ] || break
        sleep 0.1
    done
    [ -n "$window" ] || fail "the shortcut started no window with the caption '$caption'"
    program_pid=$(xdotool getwindowpid "$window")
    find_window
    [ "$(xdotool getwindowname "$window")" = "$caption" ] || fail "caption is '$(xdotool getwindowname "$window")'"
    grep -q -F "$folder_windows\VLM3307Q_UART_config.exe" <(tr '\0' ' ' <"/proc/$program_pid/cmdline") ||
        fail "the window's program is $(tr '\0' ' ' <"/proc/$program_pid/cmdline")"
    result 0 "the shortcut starts the installed program's window '$caption'"
    click 272 320 75 21 # Konec
    timeout 15 tail --pid="$program_pid" -f /dev/null || fail "Konec did not end the program"
    program_pid=""
    result 0 "Konec ends it"
    rm "$folder/ZAVEL_OX952.DLL"
fi
if [ -n "$rebuilt" ]; then
    # As a plant's script deploys a package made again of the same version: it goes in over the
    # installed one in place, and the maker's DLL the user put into the folder stays. After the
    # programs: Wine's installer leaves an empty entry in PATH where it took the folder out, and
    # Wine's cmd searches PATH no further than such an entry.
    echo "-- a rebuilt package of the same version over it"
    cp "$library" "$folder/ZAVEL_OX952.DLL"
    status=$(msiexec /i "$(windows_path "$rebuilt")" /qn)
    result "$status" "msiexec /i /qn of $(basename "$rebuilt") ends with status 0 (it ended with $status)"
    mapfile -t installed < <(entries)
    [ ${#installed[@]} -eq 1 ] && [ "$(entry_value "${installed[0]}" DisplayVersion)" = "1.02" ] &&
        [ "${installed[0]%%|*}" != "${key%%|*}" ] && status=0 || status=1
    result $status "exactly one product is registered, the rebuilt one: ${installed[*]:-none}"
    cmp -s "$library" "$folder/ZAVEL_OX952.DLL" && status=0 || status=1
    result $status "the ZAVEL_OX952.DLL put into the folder stays as it was"
    rm -f "$folder/ZAVEL_OX952.DLL"
    [ "$(installed_files)" = "$files" ] && [ "$(shortcuts | wc -l)" -eq 1 ] &&
        [ "$(path_entries)" = "$entries_before"$'\n'"$folder_windows\\" ] && status=0 || status=1
    result $status "the programs, the one shortcut and the one PATH entry are in place: $(installed_files)| $(system_path)"
    traces=$(registry_traces "$first_code" | grep -i -v -F -e "$product" -e .exe || true)
    [ -z "$traces" ] && status=0 || status=1
    result $status "the first build's product code $first_code is gone from the registry${traces:+: $traces}"
    key=${installed[0]}
    rebuilt_code=$(product_code "${key%%|*}")
fi

state_kept=$(cat "$user_state" 2>/dev/null || true)

echo "-- a newer version over it"
status=$(msiexec /i "$(windows_path "$newer")" /qn)
result "$status" "msiexec /i /qn of $(basename "$newer") ends with status 0 (it ended with $status)"
mapfile -t installed < <(entries)
[ ${#installed[@]} -eq 1 ] && [ "$(entry_value "${installed[0]}" DisplayVersion)" = "$newer_version" ] &&
    [ "${installed[0]%%|*}" != "${key%%|*}" ] && status=0 || status=1
result $status "exactly one product is registered, the newer one: ${installed[*]:-none}"
[ "$(installed_files)" = "$files" ] &&
    [ "$(shortcuts | wc -l)" -eq 1 ] && [ "$(path_entries)" = "$entries_before"$'\n'"$folder_windows\\" ] && status=0 || status=1
result $status "the folder, the one shortcut and the one PATH entry are in place: $(system_path)"
newer_code=$(product_code "${installed[0]%%|*}")
traces=$(registry_traces "$first_code" $rebuilt_code | grep -i -v -F -e "$product" -e .exe || true)
[ -z "$traces" ] && status=0 || status=1
result $status "the product code of each older install ($first_code${rebuilt_code:+, $rebuilt_code}) is gone from the registry${traces:+: $traces}"

echo "-- the older version over the newer"
before=$(snapshot)
status=$(msiexec /i "$(windows_path "$package")" /qn)
[ "$status" -ne 0 ] && [ "$(snapshot)" = "$before" ] && status=0 || status=1
result $status "msiexec /i /qn of the older package is refused and changes nothing"

echo "-- a silent uninstall"
status=$(msiexec /x "$(windows_path "$newer")" /qn)
result "$status" "msiexec /x /qn ends with status 0 (it ended with $status)"
[ ! -e "$folder" ] && status=0 || status=1
result $status "no $folder_windows"
[ -z "$(shortcuts)" ] && status=0 || status=1
result $status "no Start-menu shortcut"
[ "$(path_entries)" = "$entries_before" ] && status=0 || status=1
result $status "the system PATH has the entries it had before the install: $(system_path)"
traces=$(registry_traces "$first_code" $rebuilt_code "$newer_code")
[ -z "$traces" ] && status=0 || status=1
result $status "the registry names neither the product, its code nor its files${traces:+: $traces}"
if [ $programs = yes ]; then
    [ -n "$state_kept" ] && [ "$(cat "$user_state" 2>/dev/null || true)" = "$state_kept" ] && status=0 || status=1
    result $status "the user's simulated-card state stays as it was ($(head -n 1 <<<"$state_kept" | tr -d '\r'))"
fi

finish
