# Starts the Windows program under Wine and finds its window, for the end-to-end tests that source
# it after setting wine, program (the executable), work (the scratch folder) and program_pid, and
# after scripts/common.sh (for windows_path, the path as the program sees it).
#   start_program FOLDER   runs the program from FOLDER and sets window, origin_x and origin_y
#                          (the client area's top left on screen)
#   find_window            the same for a program started otherwise, as program_pid
# The window has VLM_WINDOW_WAIT seconds to appear (30 when unset).

window=""
origin_x=0
origin_y=0
start_program() { # folder
    (cd "$1" && exec "$wine" ./"$(basename "$program")") 2>"$work/program.log" &
    program_pid=$!
    find_window
}

# Waits for the window of the program started as program_pid and sets window, origin_x, origin_y.
find_window() {
    local tenths=0
    until window=$(xdotool search --onlyvisible --name "^ VLM-3307Q  -  UART config  \(v\.1\.02\)\$" | head -n 1) &&
        [ -n "$window" ]; do
        kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window appeared"
        [ $tenths -lt $((${VLM_WINDOW_WAIT:-30} * 10)) ] || fail "no window with the caption appeared"
        sleep 0.1
        tenths=$((tenths + 1))
    done
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # Without a window manager Wine draws the frame inside the X window: the client area sits
    # above the bottom border, as far in as the side borders.
    local border=$(((WIDTH - 363) / 2))
    origin_x=$((X + border))
    origin_y=$((Y + HEIGHT - 371 - border))
    [ "$WIDTH" -ge 363 ] && [ "$HEIGHT" -ge 371 ] || fail "window is ${WIDTH}x$HEIGHT"
}

