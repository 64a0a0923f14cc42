#!/usr/bin/env bash
# The built Windows program under wine64 in an X server, driven like a user with the mouse and
# keyboard, against the simulated card library copied beside it; the effects are read from the
# simulated cards' state file across two runs. Then the program alone, without any card library.
#   win32_e2e.sh PROGRAM.exe SIMULATED.DLL SCENARIO [SCREENSHOT]
# Needs DISPLAY and WINEPREFIX set (scripts/windows-window-tests.sh sets both).
set -euo pipefail

program=$1
library=$2
scenario=$3
screenshot=${4:-}
caption=" VLM-3307Q  -  UART config  (v.1.02)"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)

work=$(mktemp -d -p "$(dirname "$program")")
program_pid=""
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Only the test puts the simulated library beside the program.
mkdir "$work/beside"
cp "$program" "$library" "$work/beside/"
windows_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
export ZAVEL_OX952_SIM_SCENARIO=$(windows_path "$scenario")
export ZAVEL_OX952_SIM_STATE=$(windows_path "$work/cards.state")

fail() {
    echo "FAIL: $*"
    [ ! -s "$work/program.log" ] || { echo "program's standard error:"; tail -n 40 "$work/program.log"; }
    exit 1
}
pass() { echo "ok: $*"; }

window=""
origin_x=0
origin_y=0
start_program() { # folder
    (cd "$1" && exec "$wine" ./"$(basename "$program")") 2>"$work/program.log" &
    program_pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^ VLM-3307Q  -  UART config  \(v\.1\.02\)\$" | head -n 1) ||
        fail "no window with the caption appeared"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # Without a window manager Wine draws the frame inside the X window: the client area sits
    # above the bottom border, as far in as the side borders.
    local border=$(((WIDTH - 363) / 2))
    origin_x=$((X + border))
    origin_y=$((Y + HEIGHT - 371 - border))
    [ "$WIDTH" -ge 363 ] && [ "$HEIGHT" -ge 371 ] || fail "window is ${WIDTH}x$HEIGHT"
}

# Clicks the middle of a control laid out at left, top, width, height.
click() {
    xdotool mousemove --sync $((origin_x + $1 + $3 / 2)) $((origin_y + $2 + $4 / 2)) click 1
    sleep 0.4
}
# Opens a routing list with the mouse and picks an entry with the keyboard.
pick() {
    click 120 "$1" 225 21
    xdotool key "$2" Return
    sleep 0.4
}

card_state() { grep "^card 1 " "$work/cards.state" 2>/dev/null | tr -d '\r' || true; }
expect_state() {
    for _ in $(seq 50); do [ "$(card_state)" = "$1" ] && return 0; sleep 0.1; done
    fail "card 1 is '$(card_state)', expected '$1'"
}
quit_with_konec() {
    click 272 320 75 21
    local status=0
    timeout 15 tail --pid="$program_pid" -f /dev/null || fail "Konec did not end the program"
    wait "$program_pid" || status=$?
    program_pid=""
    [ $status -eq 0 ] || fail "the program ended with status $status"
}

# First run: store the defaults in the EEPROM, then write another routing live.
start_program "$work/beside"
[ "$(xdotool getwindowname "$window")" = "$caption" ] || fail "caption is '$(xdotool getwindowname "$window")'"
pass "window '$caption' found by its exact caption"
if [ -n "$screenshot" ] && command -v import >/dev/null; then
    sleep 0.5
    import -window "$window" "$screenshot" && pass "screenshot in $screenshot"
fi

click 184 288 161 21 # Zapsat nastavení do EEPROM
expect_state "card 1 routing 1 2 3 4 0 0 eeprom 1 2 3 4 0 0 control 0"
pass "the default routing is stored in the EEPROM"

pick 200 Home # COM PC UART2: nepřipojeno
pick 152 End  # EUART4: K2 on the extension
click 184 256 161 21 # Zapsat aktuální nastavení
expect_state "card 1 routing 1 0 3 4 0 2 eeprom 1 2 3 4 0 0 control 0"
pass "the routing chosen with the keyboard is written live"

quit_with_konec
pass "Konec ends the program with status 0"

# Second run: the card kept its routing; reload it from the EEPROM, then restart the card.
start_program "$work/beside"
expect_state "card 1 routing 1 0 3 4 0 2 eeprom 1 2 3 4 0 0 control 0"
click 16 288 161 21 # Načíst nastavení z EEPROM
expect_state "card 1 routing 1 2 3 4 0 0 eeprom 1 2 3 4 0 0 control 0"
pass "the routing stored in the first run is reloaded from the EEPROM"

click 16 320 75 21 # Restart
expect_state "card 1 routing 1 2 3 4 0 0 eeprom 1 2 3 4 0 0 control 32"
pass "the card is restarted"

quit_with_konec
[ ! -s "$work/program.log" ] || { echo "program's standard error:"; cat "$work/program.log"; }

# Without its card library beside it, the program still starts and names what is missing, on
# standard error and to a debugger (Wine 8 shows OutputDebugString on its seh channel).
mkdir "$work/alone"
cp "$program" "$work/alone/"
WINEDEBUG=-all,warn+seh start_program "$work/alone"
quit_with_konec
grep -v ":warn:seh:" "$work/program.log" | tr -d '\r' >"$work/stderr.log" || true
grep -q "^cannot bind the card library ZAVEL_OX952.DLL: " "$work/stderr.log" ||
    fail "no word of the missing library on standard error"
[ "$(grep -c . "$work/stderr.log")" = 1 ] || fail "expected one line on standard error: $(cat "$work/stderr.log")"
grep ":warn:seh:OutputDebugString" "$work/program.log" | grep -q "cannot bind the card library ZAVEL_OX952.DLL" ||
    fail "no word of the missing library through OutputDebugStringW"
pass "starts without the card library: $(cat "$work/stderr.log")"

echo "end to end under Wine: all passed"
