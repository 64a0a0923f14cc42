# shellcheck shell=bash
# The steps that run a Windows build's tests under Wine, for either build and either Wine: sourced
# by scripts/windows-tests.sh and scripts/windows-window-tests.sh (64-bit builds under wine64) and
# by scripts/windows-32bit-tests.sh (32-bit builds under 32-bit Wine). The caller sets wine (the
# loader), WINEPREFIX and, for the window's steps, root (the source folder, absolute),
# VLM_SYSTEM_FOLDER (the system folder of the program's bitness, as Windows names it) and, on 64-bit
# Windows, VLM_WOW64_FOLDER (SysWOW64); each step runs for a limited time.

passed=0
failed=0
result() { # status, name
    if [ "$1" -eq 0 ]; then passed=$((passed + 1)); echo "PASS: $2"; else failed=$((failed + 1)); echo "FAIL: $2"; fi
}

# Runs a Windows program in a folder and counts its exit status.
wine_step() { # name, seconds, folder, program, arguments...
    local name=$1 seconds=$2 folder=$3
    shift 3
    set +e
    (cd "$folder" && timeout -k 10 "$seconds" "$wine" "$@" 2>&1 | tr -d '\r' |
        sed '/^\[doctest\] \(doctest version\|run with\)/d; s/^/  /')
    local status=${PIPESTATUS[0]}
    set -e
    [ "$status" -ne 124 ] || echo "  stopped after $seconds s"
    result "$status" "$name"
}

windows_path() { timeout 120 "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }

new_wine_prefix() { # seconds
    timeout -k 10 "$1" "$wine" wineboot --init >/dev/null 2>&1 || true
}

# The card binding's tests, the simulated DLL's own state file, and a library that is only in the
# current directory, for a card-only build.
wine_binding_steps() { # build folder, label, seconds per step, further arguments of the tests...
    local build=$1 label=$2 seconds=$3
    shift 3
    unset ZAVEL_OX952_SIM_SCENARIO ZAVEL_OX952_SIM_STATE
    wine_step "$label: the binding's tests" "$seconds" "$build" ./binding_test.exe "$@"

    # The routing written by the case below is in the state file, with no temporary file left; a
    # state file the DLL cannot use is set aside, not overwritten.
    local beside_case="--test-case=the library beside the executable is bound and answers every call"
    local scratch status=0
    scratch=$(cd "$build" && mktemp -d -p "$PWD")
    ZAVEL_OX952_SIM_STATE=$(windows_path "$scratch/cards.state") || status=1
    export ZAVEL_OX952_SIM_STATE
    run_beside_case() { (cd "$build" && timeout -k 10 "$seconds" "$wine" ./binding_test.exe "$beside_case" >/dev/null 2>&1); }
    run_beside_case || status=1
    grep -qx "card 1 routing 3 2 0 0 3 4 eeprom 1 2 0 0 3 4 control 0" "$scratch/cards.state" || status=1
    [ "$(ls "$scratch")" = "$(printf 'cards.state\ncards.state.lock')" ] || status=1
    printf 'not a state\n' >"$scratch/cards.state"
    run_beside_case || status=1
    [ "$(cat "$scratch"/cards.state.bad-*)" = "not a state" ] || status=1
    unset ZAVEL_OX952_SIM_STATE
    rm -rf "$scratch"
    result $status "$label: the simulated DLL keeps its state file and sets an unusable one aside"

    # The executable lives elsewhere; the DLL sits only where it is run.
    local lonely
    lonely=$(mktemp -d -p "$build")
    mkdir "$lonely/bin" "$lonely/cwd"
    cp "$build/binding_test.exe" "$lonely/bin/"
    cp "$build/ZAVEL_OX952.DLL" "$lonely/cwd/"
    wine_step "$label: a library only in the current directory is never loaded" "$seconds" \
        "$lonely/cwd" ../bin/binding_test.exe --no-skip "--test-case=a library only in the current directory*"
    rm -rf "$lonely"
}

# Starts an X server of our own and sets DISPLAY and xvfb_pid; says why and fails if it cannot.
start_xvfb() { # scratch folder
    if ! command -v Xvfb >/dev/null; then
        echo "Xvfb is not installed; the window's tests need an X server"
        return 1
    fi
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$1/display" 2>"$1/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 300); do [ -s "$1/display" ] && break; sleep 0.1; done
    if [ ! -s "$1/display" ]; then
        echo "Xvfb did not start; the window's tests need an X server"
        cat "$1/xvfb.log"
        return 1
    fi
    DISPLAY=":$(cat "$1/display")"
    export DISPLAY
}

wine_reg() { timeout 300 "$wine" reg "$@" >/dev/null 2>&1; }
set_dpi() { wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f; }

# The box that says why the card library did not bind, for a build of the program with its tests;
# the other build gives the simulated DLL of the other bitness.
wine_library_box_step() { # build folder, other bitness's build folder (both absolute), label, seconds
    local build=$1 other_build=$2 label=$3 seconds=$4
    VLM_OTHER_BITNESS_DLL=$(windows_path "$other_build/simulated-card/ZAVEL_OX952.DLL") \
        VLM_LACKS_FUNCTION_DLL=$(windows_path "$build/ox952_lacks_memread.dll") \
        wine_step "$label: the box that says why the card library did not bind, and the window after it" \
        "$seconds" "$build" ./tst_win32_library_failure.exe
}

# The tables of cases through the Win32 window, the window's tests at 96, 120 and 144 DPI, the box
# that says why the card library did not bind, the end-to-end run and the command line's tests,
# for a build of the program with its tests; the other build gives the simulated DLL of the other
# bitness. The prefix must exist.
wine_window_steps() { # build folder, other bitness's build folder (both absolute), label, seconds per step, scratch folder
    local build=$1 other_build=$2 label=$3 seconds=$4 scratch=$5
    # Without a window manager Wine waits up to a second for every managed window to be mapped or
    # unmapped; unmanaged windows, with frames Wine draws itself, open at once.
    wine_reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    set_dpi 96
    # Any run of the simulated DLL keeps its state in a scratch file.
    ZAVEL_OX952_SIM_STATE=$(windows_path "$scratch/cards.state")
    export ZAVEL_OX952_SIM_STATE
    unset ZAVEL_OX952_SIM_SCENARIO

    wine_step "$label: the tables of cases through the Win32 window" "$seconds" "$build" ./form1_cases_win32.exe
    VLM_PROGRAM=$(windows_path "$build/VLM3307Q_UART_config.exe")
    export VLM_PROGRAM
    for dpi in 96 120 144; do
        set_dpi "$dpi"
        VLM_EXPECTED_DPI=$dpi wine_step "$label: the window at $dpi DPI" "$seconds" "$build" ./tst_win32_window.exe
    done
    set_dpi 96

    wine_library_box_step "$build" "$other_build" "$label" "$seconds"

    set +e
    VLM_WINE=$wine timeout -k 10 "$seconds" bash "$root/tests/e2e/win32_e2e.sh" \
        "$build/VLM3307Q_UART_config.exe" "$build/simulated-card/ZAVEL_OX952.DLL" \
        "$root/sim/scenarios/default.scenario" "$build/window-win32.png" \
        "$other_build/simulated-card/ZAVEL_OX952.DLL" "$build/library-box-win32.png" 2>&1 | sed 's/^/  /'
    result "${PIPESTATUS[0]}" "$label: end to end, the program driven with xdotool"
    timeout -k 10 "$seconds" bash "$root/tests/cli/windows-cli-tests.sh" "$wine" "$build" 2>&1 | sed 's/^/  /'
    result "${PIPESTATUS[0]}" "$label: the command line, its card calls, exit statuses, JSON and a deployment"
    set -e
}
