#!/usr/bin/env bash
# The program from a Windows zip, started as a user would: the zip unpacked into a folder of its
# own, the card library placed beside the program, started there under Wine, its window found by
# its exact caption and ended with "Konec"; it bound the library, so it said nothing on standard
# error.
#   win32_zip_start.sh ZIP SIMULATED.DLL SCENARIO
# Needs DISPLAY and WINEPREFIX set; VLM_WINE names the Wine loader, wine64 when unset.
set -euo pipefail
# shellcheck source=../../scripts/common.sh
source "$(dirname "$0")/../../scripts/common.sh"

zip=$1
library=$2
scenario=$3
caption=" VLM-3307Q  -  UART config  (v.1.02)"
wine=${VLM_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}

work=$(mktemp -d)
program_pid=""
# shellcheck disable=SC2317 # run at exit (on_exit)
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    rm -rf "$work"
}
on_exit cleanup

unzip -q "$zip" -d "$work/unpacked"
cp "$library" "$work/unpacked/"
program=$work/unpacked/VLM3307Q_UART_config.exe
# shellcheck source=win32_start.sh
source "$(dirname "$0")/win32_start.sh"
export ZAVEL_OX952_SIM_SCENARIO=$(windows_path "$scenario")
export ZAVEL_OX952_SIM_STATE=$(windows_path "$work/cards.state")

step_pause=0.4
# shellcheck source=user_story.sh
source "$(dirname "$0")/user_story.sh"

start_program "$work/unpacked"
[ "$(xdotool getwindowname "$window")" = "$caption" ] || fail "caption is '$(xdotool getwindowname "$window")'"
result 0 "$(basename "$zip"): the unpacked program's window '$caption' is found by its exact caption"
quit_with_konec
[ ! -s "$work/program.log" ] || fail "standard error: $(tr -d '\r' <"$work/program.log")"
result 0 "Konec ends it with status 0, and it bound the library beside it without a word"
finish
