#!/usr/bin/env bash
# The 64-bit package on 64-bit Windows whose card library is 32-bit, as most PCs will have it: the
# 64-bit installer installed silently, then its 64-bit programs started as a user starts them,
# each loading the library through the 32-bit card host beside it (vlm3307q-card-host32.exe) when
# only that one can load it, and through the 64-bit one otherwise.
#   wow64_host.sh PACKAGE-win64.msi DLL32 DLL64 SCENARIO PROBE ENDING32
# With the 32-bit simulated DLL32 beside the installed programs: the command line's list, read,
# write and --json through a file and through a pipe, its refusals' exit statuses 2, 3 and 4 and
# their Czech texts in the console's code page, and --version saying its library is called by the
# 32-bit host; the window shown once, by the program's own process, with the 32-bit host as its
# one other process, listing the cards (PROBE, tests/win32/host_probe.cpp). With DLL32 only in
# SysWOW64: the same through the 32-bit host, and the host ended with the program's process. With
# the 64-bit DLL64 beside them: the 64-bit host, and no 32-bit one. With a 32-bit host that cannot
# be started (missing), or that ends during its start (ENDING32, a 32-bit program that ends at
# once with STATUS_DLL_NOT_FOUND, as one whose runtime cannot be loaded does, put in its place):
# exit status 5 and one box, each naming the host and why, never a success. With DLL32 only in the 64-bit System32: exit status 5 and the advice to move it to
# SysWOW64. With no DLL anywhere: exit status 5 and one box, both naming every place the hosts
# look. SCENARIO is the simulated card's machine. Needs WINEPREFIX (a 64-bit prefix, which has
# SysWOW64) and DISPLAY; VLM_WINE names the Wine loader, wine64 when unset. The package stays
# installed. Exits non-zero when a check fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/common.sh
source "$here/../../scripts/common.sh"
[ $# -eq 6 ] || { echo "usage: $0 PACKAGE-win64.msi DLL32 DLL64 SCENARIO PROBE ENDING32" >&2; exit 2; }
package=$1
dll32=$2
dll64=$3
scenario=$4
probe=$5
ending32=$6
wine=${VLM_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
product="VLM-3307Q - UART config"
# shellcheck source=../package/msi_probes.sh
source "$here/../package/msi_probes.sh"

work=$(mktemp -d)
syswow64=$WINEPREFIX/drive_c/windows/syswow64
system32=$WINEPREFIX/drive_c/windows/system32
folder=""
cleanup() {
    rm -rf "$work"
    rm -f "$syswow64/ZAVEL_OX952.DLL" "$system32/ZAVEL_OX952.DLL"
    [ -z "$folder" ] || rm -f "$folder/ZAVEL_OX952.DLL"
    [ ! -f "$folder/host32.kept" ] || mv "$folder/host32.kept" "$folder/vlm3307q-card-host32.exe"
}
on_exit cleanup
cp852() { iconv -f CP852 -t UTF-8 | tr -d '\r'; }

echo "-- $(basename "$package"), installed silently"
status=$(msiexec /i "$(windows_path "$package")" /qn)
result "$status" "msiexec /i /qn ends with status 0 (it ended with $status)"
folder_windows="$(expand '%ProgramFiles%')\\$product"
folder=$(unix_path "$folder_windows")
for program in VLM3307Q_UART_config.exe vlm3307q-uart.exe vlm3307q-card-host64.exe vlm3307q-card-host32.exe; do
    [ -f "$folder/$program" ] || cannot "the package installed no $folder_windows\\$program"
done
command_line="$folder_windows\\vlm3307q-uart.exe"
window_program="$folder_windows\\VLM3307Q_UART_config.exe"
cards=("VLM-3307Q (Index=1, BUS=3, SLOT=5, sn. SIM-0001)" "VLM-3307Q (Index=2, BUS=3, SLOT=6, sn. SIM-0002)")

ZAVEL_OX952_SIM_SCENARIO=$(windows_path "$scenario")
ZAVEL_OX952_SIM_STATE=$(windows_path "$work/cards.state")
export ZAVEL_OX952_SIM_SCENARIO ZAVEL_OX952_SIM_STATE
unset ZAVEL_OX952_SIM_TRACE

# The installed command line, its output and errors through one pipe; prints "exit N" last.
# Without a console it writes in the OEM code page, which a Czech locale makes 852 under Wine. The
# pipe's reader is cat, which ends when the program's side of the pipe is closed; what a leftover
# process would hold open then ends with the timeout.
run() { # arguments...
    local status=0
    (cd "$work" && LC_ALL=cs_CZ.UTF-8 timeout -k 10 300 "$wine" "$command_line" "$@" 2>&1 |
        timeout 330 cat >"$work/run.out") || status=$?
    cp852 <"$work/run.out"
    echo "exit $status"
}
second_line() { sed -n 2p <<<"$1"; }

# The window's program seen from outside by PROBE; its lines are indented. Into a file: a program
# it started that outlived it would hold a pipe open.
probe() { # arguments...
    local status=0
    timeout -k 10 600 "$wine" "$probe" "$@" >"$work/probe.out" 2>&1 || status=$?
    tr -d '\r' <"$work/probe.out" | sed 's/^/  /'
    return "$status"
}

echo "-- the 32-bit DLL beside the programs"
cp "$dll32" "$folder/ZAVEL_OX952.DLL"
# In a console whose code page is 852, as on a Czech PC (a pseudo-terminal gives Wine's cmd a
# console); Wine's own OEM code page stays 437, so text in any other code page than the console's
# fails. Each command through a file with its exit status, or through a pipe.
rows=(
    "list|list|file"
    "read|read --card 1|pipe \":\""
    "write|write --card 2 \"COM PC UART1=konektor K1 (karta VLM-3307Q - RS-485)\" UART2=K2 EUART1=none EUART2=none|file"
    "json-read|--json read --card 2|pipe \"connector\""
    "json-list|--json list|file"
    "usage|write UART1=K2|file"
    "refused|write --card 1 UART1=K2|file"
    "no-card|read --card 7|file"
    "version|--version|file"
)
declare -A labels
{
    printf '%s\r\n' '@echo off' 'chcp 852 > nul' 'chcp > before.txt'
    for row in "${rows[@]}"; do
        IFS='|' read -r name arguments how <<<"$row"
        labels[$name]="vlm3307q-uart $arguments, through a ${how%% *}"
        if [ "$how" = file ]; then
            printf '"%s" %s > %s.out 2> %s.err\r\n' "$command_line" "$arguments" "$name" "$name"
            printf 'echo status %%errorlevel%% > %s.status\r\n' "$name"
        else
            printf '"%s" %s 2> %s.err | find %s > %s.out\r\n' "$command_line" "$arguments" "$name" \
                "${how#pipe }" "$name"
        fi
    done
    printf '%s\r\n' 'chcp > after.txt'
} >"$work/steps.bat"
(cd "$work" && LC_ALL=C.UTF-8 timeout -k 10 900 script -qec "$wine cmd /c steps.bat" /dev/null \
    >console.txt </dev/null) || true

exit_status_of() { sed -n 's/^status \([0-9]*\) *\r*$/\1/p' "$work/$1.status" 2>/dev/null || true; }
# name, exit status (empty for a pipe, whose status cmd does not keep), standard output, standard
# error (both decoded from code page 852)
expect() {
    local name=$1 status=$2 out=$3 err=$4 got_status got_out got_err ok=0
    got_status=$(exit_status_of "$name")
    got_out=$(cp852 <"$work/$name.out" 2>/dev/null || true)
    got_err=$(cp852 <"$work/$name.err" 2>/dev/null || true)
    [ -z "$status" ] || [ "$got_status" = "$status" ] || ok=1
    [ "$got_out" = "$out" ] && [ "$got_err" = "$err" ] || ok=1
    result $ok "${labels[$name]}${status:+, exit status $status}"
    [ $ok -eq 0 ] || printf '  exit status: %s\n  output: %s\n  errors: %s\n' "${got_status:-?}" \
        "$(tr '\n' '|' <<<"$got_out")" "$(tr '\n' '|' <<<"$got_err")"
}
routing() { printf '%s\n' "$@"; }
expect list 0 "$(printf '%s\n' "${cards[@]}")" ""
expect read "" "$(routing "UART1: EXT-K1" "UART2: EXT-K2" "EUART1: none" "EUART2: none" "EUART3: K1" "EUART4: K2")" ""
expect write 0 "$(routing changed "UART1: K1" "UART2: K2" "EUART1: none" "EUART2: none" "EUART3: EXT-K1" "EUART4: EXT-K2")" ""
# What the write left, read back as JSON.
expect json-read "" "$(for connector in K1 K2 none none EXT-K1 EXT-K2; do
    echo "      \"connector\": \"$connector\","
done)" ""
json_list=$(cp852 <"$work/json-list.out" 2>/dev/null || true)
grep -q '"serial": "SIM-0002"' <<<"$json_list" && grep -q '"status": "Ok"' <<<"$json_list" &&
    [ "$(exit_status_of json-list)" = 0 ] &&
    status=0 || status=1
result $status "vlm3307q-uart --json list, through a file, exit status 0"
expect usage 2 "" "V PC je více karet VLM-3307Q; zvolte kartu pomocí --card N nebo --serial SN"
expect refused 3 "" "$(routing "Chyba - nelze přiřadit stejný konektor na více UART" "konektor K2: UART1, EUART4")"
expect no-card 4 "" "Karta VLM-3307Q s indexem 7 nenalezena"
version=$(cp852 <"$work/version.out" 2>/dev/null || true)
[ "$(second_line "$version")" = "program: 64bitový, knihovnu volá 32bitový hostitel" ] &&
    grep -qi "^knihovna karty: .*\\\\ZAVEL_OX952\.DLL$" <<<"$version" && status=0 || status=1
result $status "--version: the 32-bit host calls the library: $(second_line "$version")"
[ "$(tr -d '\r' <"$work/before.txt" 2>/dev/null)" = "Active code page: 852" ] &&
    cmp -s "$work/before.txt" "$work/after.txt" && status=0 || status=1
result $status "the console's code page is 852 after the programs as before them"
[ $failed -eq 0 ] || { echo "  the console:"; tr -d '\r' <"$work/console.txt" | sed 's/^/    /'; }

probe window "$window_program" 32 "${cards[@]}" && status=0 || status=1
result $status "the window is shown once, by the program, whose one other process is the 32-bit host; it lists the cards; Konec ends both"

echo "-- the 32-bit DLL only in SysWOW64"
rm "$folder/ZAVEL_OX952.DLL"
cp "$dll32" "$syswow64/ZAVEL_OX952.DLL"
out=$(run --version)
[ "$(second_line "$out")" = "program: 64bitový, knihovnu volá 32bitový hostitel" ] && [ "${out##*$'\n'}" = "exit 0" ] &&
    status=0 || status=1
result $status "--version: the 32-bit host calls the library: $(second_line "$out")"
out=$(run list)
[ "$out" = "$(printf '%s\n' "${cards[@]}" "exit 0")" ] && status=0 || status=1
result $status "vlm3307q-uart list through a pipe: $(tr '\n' '|' <<<"$out")"
probe window "$window_program" 32 --end-first "${cards[@]}" && status=0 || status=1
result $status "the window is the program's, through the 32-bit host, which ends when the program's process is ended"

echo "-- the 64-bit DLL beside the programs"
rm "$syswow64/ZAVEL_OX952.DLL"
cp "$dll64" "$folder/ZAVEL_OX952.DLL"
out=$(run --version)
[ "$(second_line "$out")" = "program: 64bitový" ] && [ "${out##*$'\n'}" = "exit 0" ] && status=0 || status=1
result $status "--version: the 64-bit host, of the program's own bitness: $(second_line "$out")"
probe window "$window_program" 64 "${cards[@]}" && status=0 || status=1
result $status "the window is the program's, through the 64-bit host, with no 32-bit one"

# A 32-bit DLL whose host does not start is a failure with the reason, never a success: the host
# missing, or a 32-bit program in its place that ends at once, as a host whose runtime cannot be
# loaded does.
rm "$folder/ZAVEL_OX952.DLL"
cp "$dll32" "$folder/ZAVEL_OX952.DLL"
host32_windows="$folder_windows\\vlm3307q-card-host32.exe"
mv "$folder/vlm3307q-card-host32.exe" "$folder/host32.kept"
cannot_start() { # what the reason says, how the host was
    local reason=$1 how=$2 out box
    out=$(run list)
    [ "${out##*$'\n'}" = "exit 5" ] && ! grep -q "sn\. SIM-" <<<"$out" &&
        grep -qiF "Načte ji jen 32bitový program $host32_windows, ten se ale nepodařilo spustit: " <<<"$out" &&
        grep -qi "$reason" <<<"$out" && status=0 || status=1
    result $status "the 32-bit host $how: vlm3307q-uart list exits 5, naming the host and why, and lists no card"
    [ $status -eq 0 ] || sed 's/^/  /' <<<"$out"
    box=$(probe box "$window_program") && status=0 || status=1
    grep -qiF "Načte ji jen 32bitový program $host32_windows, ten se ale nepodařilo spustit: " <<<"$box" &&
        grep -qi "$reason" <<<"$box" || status=1
    result $status "the 32-bit host $how: one box over the window, naming the host and why"
    [ $status -eq 0 ] || echo "$box"
}
echo "-- the 32-bit DLL beside the programs, the 32-bit host missing"
cannot_start "(2)\.$" missing
echo "-- the 32-bit DLL beside the programs, a 32-bit host that ends during its start"
cp "$ending32" "$folder/vlm3307q-card-host32.exe"
cannot_start "it ended with 0xC0000135" "ending during its start"
mv "$folder/host32.kept" "$folder/vlm3307q-card-host32.exe"

echo "-- the 32-bit DLL only in System32"
rm "$folder/ZAVEL_OX952.DLL"
cp "$dll32" "$system32/ZAVEL_OX952.DLL"
out=$(run list)
[ "${out##*$'\n'}" = "exit 5" ] &&
    grep -qiF 'Přesuňte ji do C:\windows\syswow64 nebo do složky programu' <<<"$out" && status=0 || status=1
result $status "vlm3307q-uart list exits 5, saying to move the DLL to SysWOW64 or beside the program"
[ $status -eq 0 ] || sed 's/^/  /' <<<"$out"
box=$(probe box "$window_program") && status=0 || status=1
grep -qiF 'Přesuňte ji do C:\windows\syswow64 nebo do složky programu' <<<"$box" || status=1
result $status "one box over the window, saying to move the DLL to SysWOW64 or beside the program"
[ $status -eq 0 ] || echo "$box"
rm "$system32/ZAVEL_OX952.DLL"

echo "-- no DLL anywhere"
places=("$folder_windows\\ZAVEL_OX952.DLL" 'C:\windows\system32\ZAVEL_OX952.DLL' 'C:\windows\syswow64\ZAVEL_OX952.DLL')
names_places() { # text
    local place
    for place in "${places[@]}"; do
        grep -qiF "$place" <<<"$1" || return 1
        [ "$(grep -iF "$place" <<<"$1" | grep -c ": není tam$")" -eq 1 ] || return 1
    done
}
out=$(run list)
[ "${out##*$'\n'}" = "exit 5" ] && names_places "$out" && status=0 || status=1
result $status "vlm3307q-uart list exits 5, naming each place either host looks and that it is not there"
[ $status -eq 0 ] || sed 's/^/  /' <<<"$out"
box=$(probe box "$window_program") && status=0 || status=1
names_places "$box" || status=1
result $status "one box over the window, naming each place either host looks and that it is not there"
[ $status -eq 0 ] || echo "$box"

finish
