# shellcheck shell=bash
# The steps that run a Windows build's tests under Wine, for either build and either Wine: sourced
# by scripts/windows-tests.sh and scripts/windows-window-tests.sh (64-bit builds under wine64) and
# by scripts/windows-32bit-tests.sh (32-bit builds under 32-bit Wine). The caller sets wine (the
# loader), WINEPREFIX and, for the window's steps, root (the source folder, absolute),
# VLM_SYSTEM_FOLDER (the system folder of the program's bitness, as Windows names it) and, on 64-bit
# Windows, VLM_WOW64_FOLDER (SysWOW64); each step runs for a limited time.

# shellcheck source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# shellcheck source=doctest-cases.sh
source "$(dirname "${BASH_SOURCE[0]}")/doctest-cases.sh"

# Runs a Windows program in a folder and counts its exit status; a doctest program told to run
# cases by name fails when it ran none.
wine_step() { # name, seconds, folder, program, arguments...
    local name=$1 seconds=$2 folder=$3 run=()
    shift 3
    ! doctest_selects_cases "$@" || run=(doctest_cases)
    set +e
    (cd "$folder" && "${run[@]}" timeout -k 10 "$seconds" "$wine" "$@" 2>&1 | tr -d '\r' |
        sed '/^\[doctest\] \(doctest version\|run with\)/d; s/^/  /')
    local status=${PIPESTATUS[0]}
    set -e
    [ "$status" -ne 124 ] || echo "  stopped after $seconds s"
    result "$status" "$name"
}

new_wine_prefix() { # seconds
    timeout -k 10 "$1" "$wine" wineboot --init >/dev/null 2>&1 || true
}

# The card binding's tests, the simulated DLL's own state file, a library that is only in the
# current directory and one left in an earlier 32-bit install's folder, for a card-only build.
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
    run_beside_case() { (cd "$build" && doctest_cases timeout -k 10 "$seconds" "$wine" ./binding_test.exe "$beside_case" >/dev/null 2>&1); }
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
    # The same on a Windows without the safe library search (SetDefaultDllDirectories), and there
    # the library in the system folder of the program's bitness is bound, by its full path.
    wine_step "$label: without the safe library search, a library only in the current directory is never loaded" \
        "$seconds" "$lonely/cwd" ../bin/binding_test.exe --no-skip \
        "--test-case=without the safe library search a library only in the current directory*"
    local system32
    system32=$(wine_system_folder "$build/binding_test.exe")
    cp "$build/ZAVEL_OX952.DLL" "$system32/"
    wine_step "$label: without the safe library search, the library in the system folder is bound" \
        "$seconds" "$lonely/cwd" ../bin/binding_test.exe --no-skip \
        "--test-case=without the safe library search the library in the system folder*"
    rm -f "$system32/ZAVEL_OX952.DLL"
    # Nor where an earlier 32-bit install left one, which the test plants: named, never loaded.
    wine_step "$label: a library left in an earlier 32-bit install's folder is named, never loaded" \
        "$seconds" "$lonely/cwd" ../bin/binding_test.exe --no-skip \
        "--test-case=a library left in an earlier 32-bit install*"
    rm -rf "$lonely"
}

# The Wine prefix's system folder that a program of this executable's bitness loads DLLs from:
# system32 for a 64-bit one, syswow64 for a 32-bit one in a 64-bit prefix.
wine_system_folder() { # executable
    if x86_64-w64-mingw32-objdump -f "$1" | grep -q 'file format pei-x86-64' ||
        [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
        echo "$WINEPREFIX/drive_c/windows/system32"
    else
        echo "$WINEPREFIX/drive_c/windows/syswow64"
    fi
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
    VLM_PROGRAM=$(windows_path "$build/VLM3307Q_UART_config.exe") \
        VLM_OTHER_BITNESS_DLL=$(windows_path "$other_build/simulated-card/ZAVEL_OX952.DLL") \
        VLM_LACKS_FUNCTION_DLL=$(windows_path "$build/ox952_lacks_memread.dll") \
        VLM_WRONG_STACK_DLL=$(windows_path "$build/ox952_wrong_stack.dll") \
        wine_step "$label: the box that says why the card library did not bind, and the window after it" \
        "$seconds" "$build" ./tst_win32_library_failure.exe
}

# The tables of cases through the Win32 window, from a folder of their own with the card host and
# the simulated DLL beside them, as a package has them (the build's folder holds no DLL): the
# table of faults runs the library in the host. The lock holder some cases start comes along.
wine_cases_step() { # name, seconds, build folder (absolute), arguments of the tables...
    local name=$1 seconds=$2 build=$3 hosted
    shift 3
    hosted=$(mktemp -d -p "$build")
    cp "$build/form1_cases_win32.exe" "$build"/vlm3307q-card-host*.exe "$build/card_lock_holder.exe" \
        "$build/simulated-card/ZAVEL_OX952.DLL" "$hosted/"
    wine_step "$name" "$seconds" "$hosted" ./form1_cases_win32.exe "$@"
    rm -rf "$hosted"
}

# The window over the card host, from a folder of its own with the host and the simulated DLL
# beside it, as a package has them: the build's folder holds no DLL.
wine_card_host_window_step() { # build folder (absolute), label, seconds, scratch folder
    local build=$1 label=$2 seconds=$3 hosted
    hosted=$(mktemp -d -p "$4")
    cp "$build/tst_win32_card_host_window.exe" "$build"/vlm3307q-card-host*.exe \
        "$build/simulated-card/ZAVEL_OX952.DLL" "$hosted/"
    wine_step "$label: the window over the card host: a hung discovery, a slow call, the host's end in a call" \
        "$seconds" "$hosted" ./tst_win32_card_host_window.exe
    rm -rf "$hosted"
}

# The tables of cases through the Win32 window, the window's tests at 96, 120 and 144 DPI, the box
# that says why the card library did not bind, the window over the card host, the end-to-end run
# and the command line's tests, for a build of the program with its tests; the other build gives
# the simulated DLL of the other bitness. The prefix must exist.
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

    wine_cases_step "$label: the tables of cases through the Win32 window" "$seconds" "$build"
    VLM_PROGRAM=$(windows_path "$build/VLM3307Q_UART_config.exe")
    export VLM_PROGRAM
    for dpi in 96 120 144; do
        set_dpi "$dpi"
        VLM_EXPECTED_DPI=$dpi wine_step "$label: the window at $dpi DPI" "$seconds" "$build" ./tst_win32_window.exe
    done
    set_dpi 96

    wine_library_box_step "$build" "$other_build" "$label" "$seconds"

    wine_card_host_window_step "$build" "$label" "$seconds" "$scratch"

    set +e
    VLM_WINE=$wine timeout -k 10 "$seconds" bash "$root/tests/e2e/win32_e2e.sh" \
        "$build/VLM3307Q_UART_config.exe" "$build/simulated-card/ZAVEL_OX952.DLL" \
        "$root/sim/scenarios/default.scenario" "$build/window-win32.png" \
        "$other_build/simulated-card/ZAVEL_OX952.DLL" "$build/library-box-win32.png" 2>&1 | sed 's/^/  /'
    result "${PIPESTATUS[0]}" "$label: end to end, the program driven with xdotool"
    timeout -k 10 "$seconds" bash "$root/tests/cli/windows-cli-tests.sh" "$wine" "$build" \
        "$other_build/simulated-card/ZAVEL_OX952.DLL" 2>&1 | sed 's/^/  /'
    result "${PIPESTATUS[0]}" "$label: the command line, its card calls, exit statuses, JSON, code page 852, the documented batch file and a deployment"
    set -e
    wine_card_lock_steps "$build" "$label" "$seconds"
}

# The window's and the command line's suites again with Wine reporting an older Windows: winxp in
# a 32-bit prefix, win7 under wine64, the oldest each build starts on. Wine's own setting is put
# back after. Needs what wine_window_steps needs, which ran before in the prefix.
wine_older_windows_steps() { # build folder, other bitness's build folder (both absolute), label, seconds per step, Wine's name of the Windows, its version number
    local build=$1 other_build=$2 label=$3 seconds=$4 version=$5 number=$6
    local on="$label, Wine set to $version"
    wine_reg add 'HKCU\Software\Wine' /v Version /d "$version" /f
    local reported
    reported=$(timeout 300 "$wine" cmd /c ver 2>/dev/null | tr -d '\r' | sed '/^$/d') || true
    [[ $reported == *" $number."* ]] && result 0 "$on: Wine reports $reported" ||
        result 1 "$on: Wine reports ${reported:-nothing}, not $number"
    set_dpi 96
    wine_cases_step "$on: the tables of cases through the Win32 window" "$seconds" "$build"
    VLM_PROGRAM=$(windows_path "$build/VLM3307Q_UART_config.exe") VLM_EXPECTED_DPI=96 \
        wine_step "$on: the window" "$seconds" "$build" ./tst_win32_window.exe
    set +e
    timeout -k 10 "$seconds" bash "$root/tests/cli/windows-cli-tests.sh" "$wine" "$build" \
        "$other_build/simulated-card/ZAVEL_OX952.DLL" 2>&1 | sed 's/^/  /'
    result "${PIPESTATUS[0]}" "$on: the command line, its card calls, exit statuses, JSON, code page 852, the documented batch file and a deployment"
    set -e
    wine_reg delete 'HKCU\Software\Wine' /v Version /f || true
}

# The lock for the PC's cards across processes: command-line writes started together, the window
# started with list, a store racing a restart, and the lock held by another program (also one that
# dies holding it). VLM_RACE_ROUNDS, if set, says how often each race runs. Needs an X server for
# the window.
wine_card_lock_steps() { # build folder, label, seconds
    local build=$1 label=$2 seconds=$3 started
    started=$(date +%s)
    # The tests set the simulated library's variables themselves. The command line writes its
    # messages to a pipe in the OEM code page: a Czech locale gives Wine 852, as on a Czech PC, in
    # which the tests read the Czech texts back whole.
    LC_ALL=cs_CZ.UTF-8 wine_step "$label: the cards' lock across processes (races, busy, a holder that dies)" \
        "$seconds" "$build" ./tst_card_lock.exe
    echo "  took $(($(date +%s) - started)) s"
}

# 32-bit: the card library as each calling convention and export form a 32-bit library may have.
# The tables of discovery, routing and restart cases call the simulated card through a forwarding
# library of each (plain names of __stdcall, of __cdecl and of regparm(3) functions, as Delphi's
# `register` passes arguments, _name@N __stdcall, _name __cdecl), every call observed as that
# convention (a register one is seen as "cdecl or register"); the frame and fault tables run in-process
# only, to keep the emulated stage short. Decorations that claim the other convention are noted
# once each; the command line answers and calls the same with the simulated library built in each
# form as with the shipped one; one whose function moves the stack by a wrong amount is called no
# more. Needs the card-only build (its libraries checked by objdump in scripts/windows-tests.sh)
# and the program's build.
wine_convention_steps() { # card-only build folder, program build folder (both absolute), label, seconds per step
    local card_build=$1 build=$2 label=$3 seconds=$4
    local row library convention
    for row in plain_stdcall:stdcall "plain_cdecl:cdecl or register" decorated_stdcall:stdcall \
        "underscore_cdecl:cdecl or register" "plain_register:cdecl or register"; do
        library=${row%%:*}
        convention=${row#*:}
        VLM_CASES_LIBRARY=$(windows_path "$card_build/ox952_forward_$library.dll") \
            VLM_CASES_CONVENTION=$convention wine_step \
            "$label: the tables of cases through a library of ${library/_/ } functions" \
            "$seconds" "$build" ./form1_cases_win32.exe \
            "--source-file=*discovery_cases.cpp,*routing_cases.cpp,*restart_cases.cpp"
    done
    wine_convention_library_steps "$card_build" "$build" "$label" "$seconds"
}

# A library call that faults where only part of wine_window_steps runs (32-bit Windows): a fault of
# each kind in discovery, a read and a write through the window's table, the library in the card
# host of the build's bitness, and through the command line with its exit statuses 1 and 8.
wine_library_fault_steps() { # program build folder (absolute), label, seconds per step
    local build=$1 label=$2 seconds=$3
    wine_cases_step "$label: a call that faults, through the Win32 window" "$seconds" "$build" \
        "--source-file=*library_fault_cases.cpp"
    LC_ALL=cs_CZ.UTF-8 wine_step "$label: a call that faults or never returns, through the command line" \
        "$seconds" "$build" ./tst_cli_process.exe "--source-file=*tst_cli_library_faults.cpp"
}

# The notes of contradicting decorations, and the command line with each library: the part of
# wine_convention_steps that needs no window.
wine_convention_library_steps() { # card-only build folder, program build folder (both absolute), label, seconds per step
    local card_build=$1 build=$2 label=$3 seconds=$4
    local notes expected status=0
    notes=$(cd "$card_build" && doctest_cases timeout -k 10 "$seconds" "$wine" ./binding_test.exe \
        "--test-case=a library is bound whatever form*" 2>&1 >/dev/null | tr -d '\r' |
        sed -n 's/^card library .*ox952_contradicting\.dll: //p' | sort) || status=1
    expected=$(n=0; for function in CardsInSystem@4 Card_DID@8 Card_BUS@8 Card_SLOT@8 Open@8 Close@4 \
        BAR11_BaseAdr@12 BAR13_BaseAdr@12 MemWrite@12 MemRead@8; do
        if [ $((n++ % 2)) -eq 0 ]; then
            echo "_OX952_$function is named as __stdcall but is __cdecl; it is called as __cdecl"
        else
            echo "_OX952_${function%@*} is named as __cdecl but is __stdcall; it is called as __stdcall"
        fi
    done | sort)
    diff <(echo "$expected") <(echo "$notes") | sed 's/^/  /' || status=1

    # The command line from a folder of its own, with each library as its ZAVEL_OX952.DLL: what
    # it prints, its exit statuses and the simulated card's trace of every call.
    local scratch
    scratch=$(mktemp -d -p "$card_build")
    cp "$build/vlm3307q-uart.exe" "$build"/vlm3307q-card-host*.exe "$scratch/"
    local state_path trace_path
    state_path=$(windows_path "$scratch/cards.state")
    trace_path=$(windows_path "$scratch/trace")

    # The command line keeps those notes to itself, unless -v asks: one for each of the nine
    # functions `list` calls.
    local quiet told
    cp "$card_build/ox952_contradicting.dll" "$scratch/ZAVEL_OX952.DLL"
    quiet=$(cd "$scratch" && ZAVEL_OX952_SIM_STATE=$state_path timeout -k 10 "$seconds" "$wine" \
        ./vlm3307q-uart.exe list 2>&1 >/dev/null | tr -d '\r') || status=1
    told=$(cd "$scratch" && ZAVEL_OX952_SIM_STATE=$state_path timeout -k 10 "$seconds" "$wine" \
        ./vlm3307q-uart.exe -v list 2>&1 >/dev/null | tr -d '\r') || status=1
    [ -z "$quiet" ] || { echo "  without -v: $quiet"; status=1; }
    [ "$(grep -c '^card library .*ZAVEL_OX952\.DLL: _OX952_.* is named as __.* but is __' <<<"$told")" -eq 9 ] ||
        { sed 's/^/  with -v: /' <<<"$told"; status=1; }
    result $status "$label: a decoration that claims the other convention is noted once for each function, by the command line only with -v"
    cli_runs() { # library
        cp "$1" "$scratch/ZAVEL_OX952.DLL"
        rm -f "$scratch/cards.state" "$scratch/trace"
        local command exit_status
        for command in "list" \
            "write --card 1 UART1=K2 UART2=K1 EUART1=EXT-K1 EUART2=EXT-K2 EUART3=none EUART4=none" \
            "restart --card 1"; do
            exit_status=0
            # shellcheck disable=SC2086
            (cd "$scratch" && ZAVEL_OX952_SIM_STATE=$state_path ZAVEL_OX952_SIM_TRACE=$trace_path \
                timeout -k 10 "$seconds" "$wine" ./vlm3307q-uart.exe $command 2>&1) ||
                exit_status=$?
            echo "exit $exit_status"
        done | tr -d '\r'
        echo "trace:"
        # Each line's process and time differ from run to run; the calls must not.
        cut -d' ' -f3- "$scratch/trace" 2>/dev/null
    }
    local shipped
    shipped=$(cli_runs "$build/simulated-card/ZAVEL_OX952.DLL")
    local shipped_status=0
    [ "$(grep -c "^exit 0$" <<<"$shipped")" -eq 3 ] || shipped_status=1
    [ $shipped_status -eq 0 ] || sed 's/^/  shipped: /' <<<"$shipped"
    for library in plain plain_cdecl underscore_decorated underscore; do
        status=$shipped_status
        diff <(echo "$shipped") <(cli_runs "$card_build/ox952_$library.dll") | sed 's/^/  /' || status=1
        result $status "$label: the command line with the simulated library as ox952_$library.dll: the same output and calls"
    done

    # Its first call moves the stack by 8 bytes: in each run the library error, the reason, and no
    # second call.
    status=0
    local out
    out=$(cli_runs "$card_build/ox952_wrong_stack.dll")
    # The box's Czech letters come in the console's code page: bytes, not UTF-8.
    [ "$(LC_ALL=C grep -c "^Funkce OX952_CardsInSystem v souboru .*ZAVEL_OX952\.DLL posunula .* o 8 bajt.*, ne o 0 (__cdecl nebo register) ani o 4 (__stdcall)" <<<"$out")" -eq 3 ] || status=1
    local first_call
    first_call=$(sed -n '/^trace:$/{n;p;q}' <<<"$shipped")
    [ "$(sed '1,/^trace:$/d' <<<"$out")" = "$(printf '%s\n%s\n%s' "$first_call" "$first_call" "$first_call")" ] || status=1
    [ "$(grep -c '^exit 1$' <<<"$out")" -eq 3 ] || status=1
    # And the JSON error says so; the status line never says "Ok".
    local json exit_status=0
    json=$(cd "$scratch" && ZAVEL_OX952_SIM_STATE=$state_path timeout -k 10 "$seconds" "$wine" \
        ./vlm3307q-uart.exe list --json 2>/dev/null) || exit_status=$?
    [ "$exit_status" -eq 1 ] || status=1
    grep -q '"kind": "uncallable-convention"' <<<"$json" || status=1
    grep -q '"function": "OX952_CardsInSystem"' <<<"$json" || status=1
    ! grep -q '"status": "Ok"' <<<"$json" || status=1
    [ $status -eq 0 ] || sed 's/^/  /' <<<"$out"$'\n'"$json"
    result $status "$label: the command line with a library function that moves the stack by a wrong amount: the library error, no further call"
    rm -rf "$scratch"
}
