#!/usr/bin/env bash
# The built program in a real X server, driven like a user with the mouse and keyboard, against
# the simulated card library; the effects are read from the simulated cards' state file.
#   window_e2e.sh PROGRAM SCENARIO [SCREENSHOT]
# Exits 77 (skipped) where no X server can be started, saying why; with VLM_REQUIRE_X_SERVER=1
# (.ci/run sets it) that is a failure instead.
# The test run's SCREENSHOT, build/window.png, is the README's docs/window.png: copy it there when
# the window changes.
set -euo pipefail
# shellcheck source=../../scripts/common.sh
source "$(dirname "$0")/../../scripts/common.sh"

program=$1
scenario=$2
screenshot=${3:-}
caption=" VLM-3307Q  -  UART config  (v.1.02)"

skip() { # the reason
    skip_or_fail VLM_REQUIRE_X_SERVER "the end-to-end test" "$*"
    exit 77
}

for tool in Xvfb xdotool xprop; do
    command -v $tool >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
# shellcheck disable=SC2317 # run at exit (on_exit)
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
on_exit cleanup

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; skip "Xvfb did not start"; }
export DISPLAY=":$(cat "$work/display")"

# Everything the simulated library keeps stays in the scratch folder.
export HOME="$work" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work"
export ZAVEL_OX952_SIM_SCENARIO="$scenario" ZAVEL_OX952_SIM_STATE="$work/cards.state"
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORM_PLUGIN_PATH

step_pause=0.3
# shellcheck source=user_story.sh
source "$(dirname "$0")/user_story.sh"

window=""
origin_x=0
origin_y=0
start_program() {
    "${1:-$program}" 2>"$work/program.log" &
    program_pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "^ VLM-3307Q  -  UART config  \(v\.1\.02\)\$" | head -n 1) ||
        fail "no window with the caption appeared"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    origin_x=$X
    origin_y=$Y
    [ "$WIDTH" = 363 ] && [ "$HEIGHT" = 371 ] || fail "window is ${WIDTH}x$HEIGHT"
}

start_with_card_library() { start_program; }

start_with_card_library
[ "$(xprop -id "$window" _NET_WM_NAME)" = "_NET_WM_NAME(UTF8_STRING) = \"$caption\"" ] ||
    fail "title is $(xprop -id "$window" _NET_WM_NAME)"
xprop -id "$window" WM_CLASS | grep -q '"VLM-3307Q - UART config"$' ||
    fail "application title missing from $(xprop -id "$window" WM_CLASS)"
result 0 "window '$caption' of 363x371, application 'VLM-3307Q - UART config'"
if [ -n "$screenshot" ]; then
    command -v import >/dev/null && import -window "$window" "$screenshot" && result 0 "screenshot in $screenshot"
fi

user_story

# Without its card library beside it (its card host is there, as in a package), the program still
# starts, names what is missing and says why in a box, which the user closes.
mkdir "$work/alone"
cp "$program" "$(dirname "$program")/vlm3307q-card-host" "$work/alone/"
start_program "$work/alone/$(basename "$program")"
dismiss_library_box
grep -q "cannot bind the card library libzavel_ox952.so" "$work/program.log" ||
    fail "no word of the missing library on standard error"
[ "$(grep -c . "$work/program.log")" = 1 ] || fail "expected one line on standard error"
result 0 "starts without the card library: $(cat "$work/program.log")"
quit_with_konec

finish
