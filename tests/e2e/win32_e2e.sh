#!/usr/bin/env bash
# The built Windows program under Wine in an X server, driven like a user with the mouse and
# keyboard, against the simulated card library copied beside it; the effects are read from the
# simulated cards' state file across two runs. Then the program alone, without any card library,
# and, given one, with a card library of the other bitness beside it, whose box it photographs.
# Wherever the program goes, the card host built beside it, which it starts, goes with it.
#   win32_e2e.sh PROGRAM.exe SIMULATED.DLL SCENARIO [SCREENSHOT [OTHER_BITNESS.DLL BOX_SCREENSHOT]]
# Needs DISPLAY and WINEPREFIX set (scripts/wine-steps.sh sets both); VLM_WINE names the Wine
# loader, wine64 when unset.
# The test run's SCREENSHOT, build-win64/window-win32.png, is the README's docs/window-win32.png.
# The README's box, docs/library-box-win32.png, is the one for no DLL anywhere, taken by hand in
# the same way from an unpacked 64-bit package. Wine draws the frames itself in the test prefix,
# without the Marlett glyphs of their caption buttons.
set -euo pipefail
# shellcheck source=../../scripts/common.sh
source "$(dirname "$0")/../../scripts/common.sh"

program=$1
library=$2
scenario=$3
screenshot=${4:-}
other_bitness_library=${5:-}
box_screenshot=${6:-}
caption=" VLM-3307Q  -  UART config  (v.1.02)"
wine=${VLM_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}

work=$(mktemp -d -p "$(dirname "$program")")
program_pid=""
unpacked=""
# shellcheck disable=SC2317 # run at exit (on_exit)
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    rm -rf "$work"
    [ -z "$unpacked" ] || rm -rf "$unpacked"
}
on_exit cleanup

# Only the test puts the simulated library beside the program.
hosts=("$(dirname "$program")"/vlm3307q-card-host*.exe)
mkdir "$work/beside"
cp "$program" "${hosts[@]}" "$library" "$work/beside/"
# shellcheck source=win32_start.sh
source "$(dirname "$0")/win32_start.sh"
export ZAVEL_OX952_SIM_SCENARIO=$(windows_path "$scenario")
export ZAVEL_OX952_SIM_STATE=$(windows_path "$work/cards.state")

step_pause=0.4
# shellcheck source=user_story.sh
source "$(dirname "$0")/user_story.sh"

start_with_card_library() { start_program "$work/beside"; }

start_with_card_library
[ "$(xdotool getwindowname "$window")" = "$caption" ] || fail "caption is '$(xdotool getwindowname "$window")'"
result 0 "window '$caption' found by its exact caption"
if [ -n "$screenshot" ] && command -v import >/dev/null; then
    sleep 0.5
    import -window "$window" "$screenshot" && result 0 "screenshot in $screenshot"
fi

user_story

# Without its card library beside it, the program still starts and names what is missing, on
# standard error and to a debugger (Wine 8 shows OutputDebugString on its seh channel).
mkdir "$work/alone"
cp "$program" "${hosts[@]}" "$work/alone/"
WINEDEBUG=-all,warn+seh start_program "$work/alone"
dismiss_library_box
quit_with_konec
grep -v ":warn:seh:" "$work/program.log" | tr -d '\r' >"$work/stderr.log" || true
grep -q "^cannot bind the card library ZAVEL_OX952.DLL: " "$work/stderr.log" ||
    fail "no word of the missing library on standard error"
[ "$(grep -c . "$work/stderr.log")" = 1 ] || fail "expected one line on standard error: $(cat "$work/stderr.log")"
grep ":warn:seh:OutputDebugString" "$work/program.log" | grep -q "cannot bind the card library ZAVEL_OX952.DLL" ||
    fail "no word of the missing library through OutputDebugStringW"
result 0 "starts without the card library: $(cat "$work/stderr.log")"

# The mistake a user is most likely to make: the maker's DLL of the other bitness beside the
# program. The box says so, over the window it belongs to. The program sits where a user might
# unpack it, so that the screenshot shows such a folder.
if [ -n "$other_bitness_library" ]; then
    unpacked="$WINEPREFIX/drive_c/VLM3307Q_UART_config"
    rm -rf "$unpacked"
    mkdir "$unpacked"
    cp "$program" "${hosts[@]}" "$unpacked/"
    cp "$other_bitness_library" "$unpacked/ZAVEL_OX952.DLL"
    start_program "$unpacked"
    for _ in $(seq 100); do [ -z "$(library_box)" ] || break; sleep 0.1; done
    [ -n "$(library_box)" ] || fail "no box about the library of the other bitness"
    if [ -n "$box_screenshot" ] && command -v import >/dev/null; then
        sleep 0.5
        eval "$(xdotool getwindowgeometry --shell "$window")"
        import -window root -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage "$box_screenshot" &&
            result 0 "screenshot of the box in $box_screenshot"
    fi
    dismiss_library_box
    quit_with_konec
    grep -q "^cannot bind the card library ZAVEL_OX952.DLL: " "$work/program.log" ||
        fail "no word of the library of the other bitness on standard error"
    result 0 "with a library of the other bitness: $(tr -d '\r' <"$work/program.log")"
    rm -rf "$unpacked"
fi

finish
