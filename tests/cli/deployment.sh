#!/usr/bin/env bash
# A deployment's script, as one would run it on each PC: every card of the model found is set to
# one routing, a second run reports it unchanged, the routing is stored in the card's EEPROM and
# the card restarted; the card then reads, and reloads from its EEPROM, the routing set.
#   deployment.sh PROGRAM LIBRARY HOST [WINE]
# HOST is the card host the program starts from its own folder; with WINE, the Windows program
# runs under it.
set -euo pipefail
# shellcheck source=../../scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

program=$1
library=$2
host=$3
wine=${4:-}
work=$(mktemp -d)
on_exit rm -rf "$work"
cp "$program" "$library" "$host" "$work/"
cli=("$work/$(basename "$program")")
[ -z "$wine" ] || cli=("$wine" "${cli[@]}")
native_path() {
    if [ -n "$wine" ]; then windows_path "$1"; else echo "$1"; fi
}

cat >"$work/pc.scenario" <<'EOF_SCENARIO'
card 0x0402 bus=2 slot=4 serial=OTHER
card 0x0401 bus=3 slot=5 serial=SN-1
routing 1 2 0 0 3 4
card 0x0401 bus=3 slot=6 serial=SN-2
routing 0 0 3 4 1 2
EOF_SCENARIO
ZAVEL_OX952_SIM_SCENARIO=$(native_path "$work/pc.scenario")
ZAVEL_OX952_SIM_STATE=$(native_path "$work/cards.state")
export ZAVEL_OX952_SIM_SCENARIO ZAVEL_OX952_SIM_STATE
unset ZAVEL_OX952_SIM_TRACE

# Runs the program; its standard output lands in $out, its exit status in $status.
run_once() {
    status=0
    out=$("${cli[@]}" "$@" 2>"$work/errors") || status=$?
    out=${out//$'\r'/}
}
uart() {
    run_once "$@"
    # Every failure of the program says why on standard error. A run under Wine that ended
    # non-zero with both streams empty is none of the program's own ends (seen once, 32-bit Wine
    # under qemu): it is run once more, and said so.
    if [ -n "$wine" ] && [ "$status" -ne 0 ] && [ -z "$out" ] && [ ! -s "$work/errors" ]; then
        echo "note: '$*' under Wine ended with $status and printed nothing; run once more"
        run_once "$@"
    fi
}
# A success leaves standard error empty; a failure says why there.
expect() { # what, expected status, expected output
    local stderr_wrong=0
    if [ "$2" -eq 0 ]; then [ ! -s "$work/errors" ] || stderr_wrong=1; else [ -s "$work/errors" ] || stderr_wrong=1; fi
    if [ "$status" -eq "$2" ] && [ "$out" = "$3" ] && [ "$stderr_wrong" -eq 0 ]; then
        result 0 "$1"
    else
        result 1 "$1: exit $status, output:"
        echo "$out"
        sed 's/^/  stderr: /' "$work/errors"
    fi
}

wanted=(UART1=K1 UART2=K2 EUART1=EXT-K1 EUART2=EXT-K2 EUART3=none EUART4=none)
routing=$'UART1: K1\nUART2: K2\nEUART1: EXT-K1\nEUART2: EXT-K2\nEUART3: none\nEUART4: none'

uart list
expect "the cards are listed" 0 $'VLM-3307Q (Index=1, BUS=3, SLOT=5, sn. SN-1)\nVLM-3307Q (Index=2, BUS=3, SLOT=6, sn. SN-2)'
cards=$(sed -n 's/.*(Index=\([0-9]*\),.*/\1/p' <<<"$out")

for card in $cards; do
    uart write --card "$card" "${wanted[@]}"
    expect "card $card set" 0 "changed"$'\n'"$routing"
    uart write --card "$card" "${wanted[@]}"
    expect "card $card: the second run changes nothing" 0 "unchanged"$'\n'"$routing"
    uart store --card "$card"
    expect "card $card stored" 0 "unchanged"$'\n'"$routing"
    uart restart --card "$card"
    expect "card $card restarted, running the routing stored" 0 "$routing"
    uart read --card "$card"
    expect "card $card reads the routing set" 0 "$routing"
    uart reload --card "$card"
    expect "card $card reloads it from its EEPROM" 0 "$routing"
done

# Without a card named, a change is refused on a PC with two cards.
uart write "${wanted[@]}"
expect "a change without --card on two cards is refused" 2 ""

finish
