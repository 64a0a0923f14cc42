#!/usr/bin/env bash
# The Windows command line's output as a Czech PC's scripts read it: run in a console whose code
# page is set to 852 (a pseudo-terminal gives Wine's cmd a console), its texts through a pipe and
# into files decode from code page 852 to the exact Czech, --json is ASCII alone, and the console
# keeps its code page. Wine's own OEM code page stays 437 here, so a program that wrote in the OEM
# code page instead of the console's would fail.
#   windows-console.sh WINE BUILD
set -euo pipefail
# shellcheck source=../../scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
wine=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d -p "$build")
on_exit rm -rf "$work"
cp "$build/vlm3307q-uart.exe" "$build/simulated-card/ZAVEL_OX952.DLL" "$build"/vlm3307q-card-host*.exe "$work/"
cd "$work"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
printf 'card 0x0401 bus=1 slot=2 serial=SN-A\nrouting 3 4 1 2 0 0\n' >pc.scenario
ZAVEL_OX952_SIM_SCENARIO=$(windows_path "$work/pc.scenario")
ZAVEL_OX952_SIM_STATE=$(windows_path "$work/cards.state")
export ZAVEL_OX952_SIM_SCENARIO ZAVEL_OX952_SIM_STATE
unset ZAVEL_OX952_SIM_TRACE

printf '%s\r\n' '@echo off' \
    'chcp 852 > nul' \
    'chcp > before.txt' \
    'vlm3307q-uart.exe -v read 2> status.txt > routing.txt' \
    'vlm3307q-uart.exe write UART1=K2 2> refused.txt' \
    'vlm3307q-uart.exe --help | find "karty" > help.txt' \
    'vlm3307q-uart.exe --json write UART1=K2 > refused.json' \
    'vlm3307q-uart.exe --json write UART1=K2 | find "message" > message.txt' \
    'vlm3307q-uart.exe -v read' \
    'chcp > after.txt' >steps.bat
timeout -k 10 300 script -qec "$wine cmd /c steps.bat" /dev/null >console.txt </dev/null || true

cp852() { iconv -f CP852 -t UTF-8 "$1" | tr -d '\r'; }
same() { # file, expected text (code page 852)
    local text
    text=$(cp852 "$1")
    [ "$text" = "$2" ] || { echo "  $1: $text"; return 1; }
}
json_ascii() {
    ! LC_ALL=C grep -q '[^[:print:][:space:]]' refused.json && grep -q '"exit_status": 3' refused.json &&
        grep -qF '"message": "Chyba - nelze p\u0159i\u0159adit stejn\u00fd konektor na v\u00edce UART"' refused.json
}
console_shows() { tr -d '\r' <console.txt | grep -q "Aktuální nastavení načteno$" && tr -d '\r' <console.txt | grep -q "UART1: K1$"; }
code_page_kept() { [ "$(tr -d '\r' <before.txt)" = "Active code page: 852" ] && cmp -s before.txt after.txt; }

check "a status text into a file decodes from code page 852" \
    same status.txt "Aktuální nastavení načteno"
check "a refusal's reason into a file decodes from code page 852" \
    same refused.txt $'Chyba - nelze přiřadit stejný konektor na více UART\nkonektor K2: UART1, UART2'
check "the help through a pipe decodes from code page 852" \
    same help.txt "$(printf '%s\n' 'Nastavení UART karty VLM-3307Q z příkazové řádky.' \
        '  --version                   verze programu a knihovny karty' \
        '                              jak dlouho nejvýše čekat na jedno volání knihovny karty (sekundy; 0 bez omezení)' \
        '  list                        vypíše nalezené karty, jak je ukazuje okno' \
        '  read                        vypíše aktuální nastavení karty' \
        '  diagnose                    vyhledá karty jen čtením a vypíše knihovnu karty, konvenci volání jejích funkcí a stav zámku karet')"
check "--json is ASCII, its Czech in \\u escapes" json_ascii
check "--json through a pipe" grep -qF '"message": "Chyba - nelze p\u0159i\u0159adit' message.txt
check "the console shows the texts (UTF-16 through WriteConsoleW)" console_shows
check "the console's code page is 852 after the program as before it" code_page_kept
[ "$failed" -eq 0 ] || { echo "  console:"; tr -d '\r' <console.txt | sed 's/^/    /'; }
finish
