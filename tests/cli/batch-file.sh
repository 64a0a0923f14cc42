#!/usr/bin/env bash
# The documented deployment batch file, run as printed under Wine's cmd in a folder holding
# vlm3307q-uart.exe and the simulated ZAVEL_OX952.DLL: the first run writes the routing, stores
# it and restarts the card; the second takes the `unchanged` branch and touches nothing; without
# the DLL the batch file ends with the program's exit status 5.
#   batch-file.sh WINE BUILD MARKDOWN
# MARKDOWN is the file whose first ```bat block is the batch file.
set -euo pipefail
# shellcheck source=../../scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
wine=$1
build=$(cd "$2" && pwd)
markdown=$3
work=$(mktemp -d -p "$build")
on_exit rm -rf "$work"
cp "$build/vlm3307q-uart.exe" "$build/simulated-card/ZAVEL_OX952.DLL" "$build"/vlm3307q-card-host*.exe "$work/"
# As printed, with the line ends a Windows editor saves.
awk '/^```bat$/ { inside = 1; next } inside && /^```$/ { exit } inside { print }' "$markdown" |
    sed 's/$/\r/' >"$work/deploy.bat"
cd "$work"
printf 'card 0x0401 bus=3 slot=5 serial=SN-1\nrouting 0 0 3 4 1 2\neeprom 0 0 3 4 1 2\n' >pc.scenario
ZAVEL_OX952_SIM_SCENARIO=$(windows_path "$work/pc.scenario")
ZAVEL_OX952_SIM_STATE=$(windows_path "$work/cards.state")
ZAVEL_OX952_SIM_TRACE=$(windows_path "$work/calls.trace")
export ZAVEL_OX952_SIM_SCENARIO ZAVEL_OX952_SIM_STATE ZAVEL_OX952_SIM_TRACE

run_batch() { # expected exit status
    rm -f calls.trace
    local status=0
    timeout -k 10 300 "$wine" cmd /c deploy.bat >output.txt 2>&1 </dev/null || status=$?
    [ "$status" -eq "$1" ] || { echo "  exit status $status, output:"; sed 's/^/    /' output.txt; return 1; }
}
calls() { grep -c "$1" calls.trace || true; }
routing_written() { [ "$(calls 'MemWrite(card 0 BAR11 +0x28[0-9A-F], 0x[1-9]')" -gt 0 ]; }
stored() { [ "$(calls 'MemWrite(card 0 BAR11 +0x2C0, 0x1)')" -eq 1 ]; }
restarted() { [ "$(calls 'MemWrite(card 0 BAR13 +0x6, 0x20)')" -eq 1 ]; }
first_line() { [ "$(head -n 1 routing.txt | tr -d '\r')" = "$1" ]; }
nothing_done() { ! routing_written && [ "$(calls 'BAR11 +0x2C0, ')" -eq 0 ] && [ "$(calls BAR13)" -eq 0 ]; }

check "the batch file is in $(basename "$markdown")" grep -q "vlm3307q-uart.exe write" deploy.bat
check "first run: exit status 0" run_batch 0
check "first run: the routing changed, was written, stored and the card restarted" \
    eval 'first_line changed && routing_written && stored && restarted'
check "second run: exit status 0" run_batch 0
check "second run: the unchanged branch, nothing written, stored or restarted" \
    eval 'first_line unchanged && nothing_done'
rm ZAVEL_OX952.DLL
check "without the DLL: the batch file ends with exit status 5" run_batch 5
[ "$failed" -eq 0 ] || { echo "  deploy.bat:"; sed 's/^/    /' deploy.bat; }
finish
