# What both end-to-end tests do with a window, sourced by each after it has defined
#   start_with_card_library   starts the program with the simulated library beside it and sets
#                             window, origin_x, origin_y (the client area's top left on screen)
# and set program_pid, work (the scratch folder holding cards.state) and step_pause, after
# sourcing scripts/common.sh.

# A failed step ends the test: the steps after it act on what it left.
fail() {
    result 1 "$*"
    [ ! -s "$work/program.log" ] || { echo "program's standard error:"; tail -n 60 "$work/program.log"; }
    finish
}

# Clicks the middle of a control laid out at left, top, width, height.
click() {
    xdotool mousemove --sync $((origin_x + $1 + $3 / 2)) $((origin_y + $2 + $4 / 2)) click 1
    sleep "$step_pause"
}
# Opens a routing list with the mouse and picks an entry with the keyboard.
pick() {
    click 120 "$1" 225 21
    xdotool key "$2" Return
    sleep "$step_pause"
}

# The box a window shows when the card library did not bind (titled with the application title;
# Wine's zero-size owner window shares it), or nothing once it is gone.
library_box() {
    local candidate X Y WIDTH HEIGHT SCREEN WINDOW
    for candidate in $(xdotool search --onlyvisible --name "^VLM-3307Q - UART config\$" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$candidate" 2>/dev/null)" || continue
        [ "${WIDTH:-0}" -le 1 ] || { echo "$candidate"; return; }
    done
}
# Waits for that box and closes it with Enter, as a user would.
dismiss_library_box() {
    local box=""
    for _ in $(seq 100); do
        box=$(library_box)
        [ -z "$box" ] || break
        sleep 0.1
    done
    [ -n "$box" ] || fail "no box about the card library appeared"
    xdotool windowfocus --sync "$box" key Return
    for _ in $(seq 50); do
        [ -n "$(library_box)" ] || { sleep "$step_pause"; return 0; }
        sleep 0.1
    done
    fail "the box about the card library did not close"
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

# The two runs, once the first has started and been checked: store the defaults in the EEPROM,
# write another routing live, end with "Konec"; then, in a second run, the card kept its
# routing: reload it from the EEPROM, restart the card, end with "Konec".
user_story() {
    click 184 288 161 21 # Zapsat nastavení do EEPROM
    expect_state "card 1 routing 1 2 3 4 0 0 eeprom 1 2 3 4 0 0 control 0"
    result 0 "the default routing is stored in the EEPROM"

    pick 200 Home # COM PC UART2: nepřipojeno
    pick 152 End  # EUART4: K2 on the extension
    click 184 256 161 21 # Zapsat aktuální nastavení
    expect_state "card 1 routing 1 0 3 4 0 2 eeprom 1 2 3 4 0 0 control 0"
    result 0 "the routing chosen with the keyboard is written live"

    quit_with_konec
    result 0 "Konec ends the program with status 0"

    start_with_card_library
    expect_state "card 1 routing 1 0 3 4 0 2 eeprom 1 2 3 4 0 0 control 0"
    click 16 288 161 21 # Načíst nastavení z EEPROM
    expect_state "card 1 routing 1 2 3 4 0 0 eeprom 1 2 3 4 0 0 control 0"
    result 0 "the routing stored in the first run is reloaded from the EEPROM"

    click 16 320 75 21 # Restart
    expect_state "card 1 routing 1 2 3 4 0 0 eeprom 1 2 3 4 0 0 control 32"
    result 0 "the card is restarted"

    quit_with_konec
    [ ! -s "$work/program.log" ] || { echo "program's standard error:"; cat "$work/program.log"; }
}
