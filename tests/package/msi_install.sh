#!/usr/bin/env bash
# The Windows installer as a fleet's script uses it, under Wine:
#   msi_install.sh [--no-programs] PACKAGE.msi NEWER.msi NEWER_VERSION LIBRARY SCENARIO
# installs PACKAGE silently and checks the files in Program Files (or Program Files (x86) for a
# 32-bit package on 64-bit Windows), the Start-menu shortcut, the folder's PATH entry and the
# Programs and Features entry; installs PACKAGE again and finds nothing changed; runs the
# installed vlm3307q-uart found through PATH, with the simulated LIBRARY placed beside it, which
# keeps the user's simulated-card state in %LOCALAPPDATA%; starts the installed window through the
# shortcut and finds it by its caption; installs NEWER (the same programs, NEWER_VERSION) and
# finds it in place of the first, with exactly one product registered; finds PACKAGE refused over
# it; uninstalls silently and finds no file, shortcut, PATH entry or registry key of the product
# left, and the user's state as it was.
# --no-programs installs and uninstalls only: a 64-bit Wine can install a 32-bit package but not
# run its programs, which the 32-bit tree does.
#   msi_install.sh --newer BUILD ZIP VERSION OUTPUT.msi
# makes NEWER from the programs in the zip of BUILD's bitness (with wixl, which the 32-bit tree
# lacks: on the host).
# Needs WINEPREFIX set (a fresh one is made there when missing), and DISPLAY unless --no-programs; VLM_WINE names the Wine loader, wine64
# when unset. Exits non-zero when a check fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --newer ]; then
    [ $# -eq 5 ] || { echo "usage: $0 --newer BUILD ZIP VERSION OUTPUT.msi" >&2; exit 2; }
    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    unzip -q "$3" -d "$stage"
    suffix=$(basename "$3" .zip)
    "$here/../../scripts/make-msi.sh" "$2" "$stage" "${suffix##*-}" "$5" "$4"
    exit
fi

programs=yes
[ "${1:-}" != --no-programs ] || { programs=no; shift; }
[ $# -eq 5 ] || { echo "usage: $0 [--no-programs] PACKAGE.msi NEWER.msi NEWER_VERSION LIBRARY SCENARIO" >&2; exit 2; }
package=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
newer=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
newer_version=$3
library=$4
scenario=$5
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
trap cleanup EXIT

failed=0
check() { # status, what
    if [ "$1" -eq 0 ]; then echo "ok: $2"; else echo "FAIL: $2"; failed=1; fi
}
# shellcheck source=../e2e/win32_start.sh
source "$here/../e2e/win32_start.sh"
# shellcheck disable=SC2034 # the pause of user_story.sh's click
step_pause=0.4
# shellcheck source=../e2e/user_story.sh
source "$here/../e2e/user_story.sh"

windows() { timeout -k 10 300 "$wine" "$@" 2>/dev/null | tr -d '\r'; }
# A prefix named but not there yet is made, with windows Wine draws itself, as the window's tests
# expect without a window manager.
if [ ! -d "$WINEPREFIX" ]; then
    timeout -k 10 900 "$wine" wineboot --init >/dev/null 2>&1 || true
    windows reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
fi
expand() { windows cmd /c echo "$1"; } # a Windows %VARIABLE% as this Windows sets it
unix_path() { windows winepath -u "$1"; }
msiexec() { # arguments; prints the exit status
    local status=0
    # Whatever the last install left running in the prefix (its installer service) ends first, so
    # that no install waits on another's.
    timeout -k 10 120 "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
    timeout -k 10 600 "$wine" msiexec "$@" >/dev/null 2>&1 || status=$?
    echo "$status"
}
environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
system_path() { windows reg query "$environment_key" /v PATH | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'; }
# PATH's entries, one a line. Wine's installer (8.0) takes out an appended entry but leaves its
# separator, an empty entry that names no folder; Windows takes out both.
path_entries() { system_path | tr ';' '\n' | sed '/^$/d'; }
# The Programs and Features entries named as the product, in both registry views (a 32-bit
# package's is in the 32-bit view of 64-bit Windows): "key|view|DisplayVersion".
entries_in_views() {
    local view
    for view in 64 32; do
        windows reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:$view |
            awk -v product="$product" -v view=$view '
                /^HKEY_/ { key = $0; name = ""; version = "" }
                /^ +DisplayName +REG_SZ/ { sub(/^ +DisplayName +REG_SZ +/, ""); name = $0 }
                /^ +DisplayVersion +REG_SZ/ { sub(/^ +DisplayVersion +REG_SZ +/, ""); version = $0 }
                /^$/ && key != "" { if (name == product) print key "|" view "|" version; key = "" }
                END { if (key != "" && name == product) print key "|" view "|" version }' || true
    done
}
# A 32-bit Windows has one view: both list the same key once.
entries() { entries_in_views | sort -t '|' -k1,1 -u; }
entry_value() { # key|view|..., value name
    local key=${1%%|*} view=${1#*|}
    windows reg query "$key" /v "$2" /reg:"${view%%|*}" | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

# Where this Windows puts the package's folder and shortcut.
if [[ $package == *-win64.msi ]]; then
    program_files=$(expand '%ProgramFiles%')
else
    program_files=$(expand '%ProgramFiles(x86)%')
    # A 32-bit Windows has no Program Files (x86): its Program Files is the 32-bit one.
    [ "$program_files" != '%ProgramFiles(x86)%' ] || program_files=$(expand '%ProgramFiles%')
fi
folder_windows="$program_files\\$product"
folder=$(unix_path "$folder_windows")
# Windows puts a per-machine package's shortcut into all users' Start menu; Wine's installer
# (as of 8.0) into the installing user's. Either is the Start menu; there must be exactly one.
shortcut_folders=("$(unix_path "$(expand '%ProgramData%')\\Microsoft\\Windows\\Start Menu\\Programs")"
    "$(unix_path "$(expand '%APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs")")
shortcuts() { ls "${shortcut_folders[@]/%//$product.lnk}" 2>/dev/null || true; }
# The program a shortcut starts, as its link information names it, when that is the installed one.
# (Its other bytes hold the times of the folders on the way, which Wine's installer records anew
# when it writes the shortcut again on a second install.)
shortcut_target() { tr -c '[:print:]' '\n' <"$1" | grep -x -F "$folder_windows\VLM3307Q_UART_config.exe" || true; }
user_state=$(unix_path "$(expand '%LOCALAPPDATA%')\\vlm3307q-uart-config\\simulated-cards.state")

# Everything an install leaves: files with their contents and times, the shortcut, PATH, entries.
snapshot() {
    (cd "$folder" 2>/dev/null && find . -type f -printf '%p %s %T@\n' -exec sha1sum {} + | sort) || true
    shortcuts | while read -r link; do echo "$link $(stat -c %s "$link") $(shortcut_target "$link")"; done
    system_path
    entries
}

# The lines of the registry's own files, once Wine has written them out, that name the product,
# its files or one of the product codes given, plain or packed as the installer's keys hold them
# (each of the first three groups reversed, then each byte's two digits swapped).
wineserver=$(dirname "$wine")/wineserver
reversed() { local i out=""; for ((i = ${#1} - 1; i >= 0; i--)); do out+=${1:i:1}; done; echo "$out"; }
registry_traces() { # product codes...
    "$wineserver" -w 2>/dev/null || true
    local patterns=(-e "$product" -e vlm3307q-uart.exe -e VLM3307Q_UART_config.exe) code packed i
    for code in "$@"; do
        code=${code//[\{\}-]/}
        packed=$(reversed "${code:0:8}")$(reversed "${code:8:4}")$(reversed "${code:12:4}")
        for ((i = 16; i < 32; i += 2)); do packed+=${code:i+1:1}${code:i:1}; done
        patterns+=(-e "$code" -e "$packed")
    done
    cat "$WINEPREFIX"/system.reg "$WINEPREFIX"/user.reg | grep -i -F "${patterns[@]}" || true
}
product_code() { echo "${1##*\\}"; } # the last part of a Programs and Features key

echo "-- $(basename "$package"): a silent install"
path_before=$(system_path)
entries_before=$(path_entries)
traces=$(registry_traces)
[ -z "$traces" ] || fail "this Windows names the product before the install: $traces"
status=$(msiexec /i "$(windows_path "$package")" /qn)
check "$status" "msiexec /i /qn ends with status 0 (it ended with $status)"
[ -d "$folder" ] || fail "no folder $folder_windows"
[ "$(cd "$folder" && find . -type f | sort | tr '\n' ' ')" = "./README.txt ./VLM3307Q_UART_config.exe ./vlm3307q-uart.exe " ] && status=0 || status=1
check $status "$folder_windows holds the program, the command line and README.txt, and no DLL: $(cd "$folder" && find . -type f | tr '\n' ' ')"
[ "$(shortcuts | wc -l)" -eq 1 ] && [ -n "$(shortcut_target "$(shortcuts)")" ] && status=0 || status=1
check $status "one Start-menu shortcut, to $folder_windows\VLM3307Q_UART_config.exe: $(shortcuts)"
[ "$(system_path)" = "$path_before;$folder_windows\\" ] && status=0 || status=1
check $status "the system PATH is what it was with the folder appended: $(system_path)"
mapfile -t installed < <(entries)
[ ${#installed[@]} -eq 1 ] || fail "Programs and Features has ${#installed[@]} entries of the product"
key=${installed[0]}
first_code=$(product_code "${key%%|*}")
[ "$(entry_value "$key" DisplayVersion)|$(entry_value "$key" Publisher)" = "1.02|Zavel" ] && status=0 || status=1
check $status "Programs and Features: $product, version $(entry_value "$key" DisplayVersion), by $(entry_value "$key" Publisher)"

echo "-- the same package again"
before=$(snapshot)
status=$(msiexec /i "$(windows_path "$package")" /qn)
check "$status" "a second msiexec /i /qn of the same package ends with status 0 (it ended with $status)"
after=$(snapshot)
[ "$after" = "$before" ] && status=0 || status=1
check $status "it changed no file, shortcut, PATH entry or Programs and Features entry"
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
    check $status "vlm3307q-uart list, found through PATH, lists the simulated cards: $(tr '\n' '|' <<<"$out")"
    # A change the simulated library keeps in the user's own state file, which the package never
    # installed and must never remove.
    out=$(timeout -k 10 300 "$wine" cmd /c "vlm3307q-uart write --card 1 UART1=none" 2>>"$work/errors" | tr -d '\r') || true
    [ -s "$user_state" ] && grep -q "^changed" <<<"$out" && status=0 || status=1
    check $status "vlm3307q-uart write keeps the card's state in %LOCALAPPDATA%: $(tr -d '\r' <"$user_state" 2>/dev/null | head -n 1)"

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
    echo "ok: the shortcut starts the installed program's window '$caption'"
    click 272 320 75 21 # Konec
    timeout 15 tail --pid="$program_pid" -f /dev/null || fail "Konec did not end the program"
    program_pid=""
    echo "ok: Konec ends it"
    rm "$folder/ZAVEL_OX952.DLL"
fi
state_kept=$(cat "$user_state" 2>/dev/null || true)

echo "-- a newer version over it"
status=$(msiexec /i "$(windows_path "$newer")" /qn)
check "$status" "msiexec /i /qn of $(basename "$newer") ends with status 0 (it ended with $status)"
mapfile -t installed < <(entries)
[ ${#installed[@]} -eq 1 ] && [ "$(entry_value "${installed[0]}" DisplayVersion)" = "$newer_version" ] &&
    [ "${installed[0]%%|*}" != "${key%%|*}" ] && status=0 || status=1
check $status "exactly one product is registered, the newer one: ${installed[*]:-none}"
[ "$(cd "$folder" && find . -type f | sort | tr '\n' ' ')" = "./README.txt ./VLM3307Q_UART_config.exe ./vlm3307q-uart.exe " ] &&
    [ "$(shortcuts | wc -l)" -eq 1 ] && [ "$(path_entries)" = "$entries_before"$'\n'"$folder_windows\\" ] && status=0 || status=1
check $status "the folder, the one shortcut and the one PATH entry are in place: $(system_path)"
newer_code=$(product_code "${installed[0]%%|*}")
traces=$(registry_traces "$first_code" | grep -i -v -F -e "$product" -e .exe || true)
[ -z "$traces" ] && status=0 || status=1
check $status "the older version's product code $first_code is gone from the registry${traces:+: $traces}"

echo "-- the older version over the newer"
before=$(snapshot)
status=$(msiexec /i "$(windows_path "$package")" /qn)
[ "$status" -ne 0 ] && [ "$(snapshot)" = "$before" ] && status=0 || status=1
check $status "msiexec /i /qn of the older package is refused and changes nothing"

echo "-- a silent uninstall"
status=$(msiexec /x "$(windows_path "$newer")" /qn)
check "$status" "msiexec /x /qn ends with status 0 (it ended with $status)"
[ ! -e "$folder" ] && status=0 || status=1
check $status "no $folder_windows"
[ -z "$(shortcuts)" ] && status=0 || status=1
check $status "no Start-menu shortcut"
[ "$(path_entries)" = "$entries_before" ] && status=0 || status=1
check $status "the system PATH has the entries it had before the install: $(system_path)"
traces=$(registry_traces "$first_code" "$newer_code")
[ -z "$traces" ] && status=0 || status=1
check $status "the registry names neither the product, its code nor its files${traces:+: $traces}"
if [ $programs = yes ]; then
    [ -n "$state_kept" ] && [ "$(cat "$user_state" 2>/dev/null || true)" = "$state_kept" ] && status=0 || status=1
    check $status "the user's simulated-card state stays as it was ($(head -n 1 <<<"$state_kept" | tr -d '\r'))"
fi

[ $failed -eq 0 ] && echo "the installer installs, reinstalls, upgrades and uninstalls cleanly"
exit $failed
