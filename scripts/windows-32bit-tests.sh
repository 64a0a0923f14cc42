#!/usr/bin/env bash
# Runs the 32-bit Windows builds' tests under Wine, as a 32-bit program on 64-bit Windows (WOW64,
# where most users run it) and on 32-bit Windows. These machines execute no 32-bit code natively,
# so every i386 program runs under qemu-i386 (user-mode emulation, 10.0 or later: Debian 12's own
# 7.2 cannot map Wine's shared user data, so there it comes from bookworm-backports; Debian 13's
# own is 10.0). The machine's own Wine stays 64-bit only: 32-bit Wine lives in a root tree of the
# machine's own Debian release, made with mmdebstrap once and kept in a cache outside the clone
# (scripts/cached-tree.sh), build-wine32-root a link to it. The tests run in new user, mount and
# PID namespaces, with a binfmt_misc of their own that hands i386 programs to qemu-i386, and
# chrooted into that tree; whatever they start dies with the namespaces.
#
# Under WOW64 (a WINEARCH=win64 prefix, the tree's wine64 and 32-bit Wine), from
# build-windows-i686 (scripts/windows-tests.sh) and build-win32 (scripts/windows-window-tests.sh):
# that the program is a 32-bit process on 64-bit Windows, the library bound from SysWOW64 and not
# from the 64-bit System32, the card binding's tests, the simulated DLL's state file, a library
# only in the current directory; the tables of cases through the Win32 window, the window's tests
# at 96, 120 and 144 DPI, the box that says why the card library did not bind, the end-to-end
# run, the command line's tests, the lock for the PC's cards across processes; the card library
# as each calling convention and export form; the 32-bit zip's program started as a user would;
# the 32-bit installer refused (tests/package/msi_bitness.sh); and the 64-bit installer's
# programs loading a 32-bit DLL through its 32-bit card host (tests/e2e/wow64_host.sh). On 32-bit
# Windows (a WINEARCH=win32 prefix) only what differs there: the binding, which finds its DLLs in
# System32, the box that names that folder, the calling conventions, a library call that faults
# (a fault of each kind through the window and the command line, in the 32-bit card host), the
# window over the card host (a hung discovery, a slow call, the host's end in a call), the
# window's and the command line's tests with Wine reporting Windows XP (the 32-bit build's
# oldest), and the 32-bit installer, which is for 32-bit Windows alone, in a prefix of its own
# (tests/package/msi_install.sh).
#
# The two prefixes run side by side, each on an X server of its own, as each emulated program
# keeps one core busy; each one's output is printed when both have ended.
#
# Ends with "N passed, N failed"; names what is missing when it cannot set up. A machine that
# cannot run 32-bit Windows code at all (Linux before 6.7, no user namespaces, a package that
# cannot be had) gets "SKIPPED:" and the reason, and the run goes on without this stage, unless
# VLM_REQUIRE_WINDOWS_32BIT=1 (.ci/run sets it), which makes that a failure.
# VLM_WINE32_TREE_SUITE=trixie (or another suite) makes the tree of that suite instead of the
# machine's own, to try another release's Wine.
# VLM_32BIT_STEPS=host runs only the 64-bit package's programs with its card hosts under WOW64
# (tests/e2e/wow64_host.sh), in minutes rather than the whole stage's half hour;
# VLM_32BIT_STEPS=host-bench only measures what the 32-bit host costs the 64-bit program at
# start-up. VLM_32BIT_STEPS=cases runs only the tables of cases through the Win32 window under
# WOW64 and the table of library faults on 32-bit Windows, each through the 32-bit card host.
set -eEuo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tree_packages=(wine wine32:i386 wine64 libwine:i386 xvfb xdotool fonts-liberation procps unzip)
qemu=/usr/bin/qemu-i386
stage="windows 32-bit"
only=${VLM_32BIT_STEPS:-}
case $only in
"" | host | host-bench | cases) ;;
*) echo "VLM_32BIT_STEPS is host, host-bench or cases, not '$only'" >&2; exit 2 ;;
esac
# shellcheck source=common.sh
source scripts/common.sh
script_name=$stage

# This machine cannot run 32-bit Windows code: say why and let the rest of the run count.
skip() { # the reason
    skip_or_fail VLM_REQUIRE_WINDOWS_32BIT "$stage" "$*"
    echo "$stage: 0 passed, 0 failed (skipped)"
    exit 0
}

# Whatever else stops the script on its way still ends with the count.
stopped() { # line, exit status
    cannot "line $1 of $0 stopped the stage (exit $2)"
}
trap 'stopped $LINENO $?' ERR

# qemu-i386 10 or later, from wherever the machine's release has it.
install_qemu() { # release codename
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    local apt=(env DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600)
    qemu_major() { { "$qemu" --version 2>/dev/null || true; } | sed -n '1s/^qemu-i386 version \([0-9]*\)\..*/\1/p'; }
    [ "$(qemu_major)" = "" ] || [ "$(qemu_major)" -lt 10 ] || return 0
    local suite=$1
    if [ "$1" = bookworm ]; then
        suite=bookworm-backports
        # shellcheck disable=SC2016 # apt-get fills in these fields itself
        if ! grep -qx bookworm-backports <<<"$(apt-get indextargets --format '$(RELEASE)')"; then
            local mirror
            # shellcheck disable=SC2016
            mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' | awk '$2 == "bookworm" { print $1; exit }')
            [ -n "$mirror" ] || skip "no bookworm suite among apt's sources to add bookworm-backports beside (for qemu-user 10)"
            echo "== adding bookworm-backports from $mirror to apt's sources"
            printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: %s\n' \
                "$mirror" /usr/share/keyrings/debian-archive-keyring.gpg |
                $sudo tee /etc/apt/sources.list.d/bookworm-backports.sources >/dev/null
        fi
    fi
    timeout 900 "${apt[@]}" update -qq || true
    grep -q " $suite/" <<<"$(apt-cache policy qemu-user)" ||
        skip "the package qemu-user from $suite cannot be had (not in apt's lists after apt-get update)"
    echo "== installing qemu-user from $suite"
    timeout 900 "${apt[@]}" install -y -qq --no-install-recommends -t "$suite" qemu-user >/dev/null ||
        skip "the package qemu-user from $suite could not be installed"
    [ "$(qemu_major)" -ge 10 ] 2>/dev/null || skip "$qemu 10 or later (qemu-user from $suite has $(qemu_major))"
}

# Host: what the machine must be able to do, qemu-i386, the root tree, the builds; then the
# namespaces. What this machine cannot do is looked at first, before anything is made.
prepare_and_enter() {
    local id codename
    id=$(. /etc/os-release && echo "${ID:-}")
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [[ $id:$codename =~ ^debian:(bookworm|trixie)$ ]] ||
        skip "Debian 12 or 13 is needed for the 32-bit tree (this is $(. /etc/os-release && echo "${PRETTY_NAME:-$id}"))"
    local kernel
    kernel=$(uname -r)
    local major=${kernel%%.*} minor=${kernel#*.}
    minor=${minor%%[!0-9]*}
    [ "$((major * 1000 + ${minor:-0}))" -ge 6007 ] 2>/dev/null ||
        skip "Linux 6.7 or later, whose user namespaces have a binfmt_misc of their own (this is Linux $kernel)"
    unshare --user --map-root-user true 2>/dev/null ||
        skip "user namespaces (unshare --user fails; kernel.unprivileged_userns_clone or user.max_user_namespaces?)"
    install_qemu "$codename"
    command -v mmdebstrap >/dev/null || skip "the package mmdebstrap (scripts/setup-debian.sh test installs it)"

    local suite=${VLM_WINE32_TREE_SUITE:-$codename} log
    log=$(mktemp)
    # shellcheck source=cached-tree.sh
    source scripts/cached-tree.sh
    if ! cached_tree build-wine32-root "$suite" amd64,i386 "${tree_packages[*]}" --variant=essential 2>"$log"; then
        sed 's/^/  /' "$log"
        local why
        why=$(grep -m1 -E '^(E|W): |Unable to locate|Failed to fetch|cannot' "$log" || true)
        rm -f "$log"
        skip "the $suite root tree with 32-bit Wine could not be made${why:+: $why}"
    fi
    rm -f "$log"
    echo "== the root tree: $(readlink build-wine32-root) ($suite)"

    echo "== the 32-bit builds and their zip"
    [ -f build-windows-i686/CMakeCache.txt ] || cannot "build-windows-i686 (scripts/windows-tests.sh makes it)"
    [ -f build-win32/CMakeCache.txt ] || cannot "build-win32 (scripts/windows-window-tests.sh makes it)"
    cmake --build build-windows-i686 -j2 >/dev/null || cannot "a build of build-windows-i686"
    cmake --build build-win32 -j2 --target VLM3307Q_UART_config vlm3307q-card-host zavel_ox952 \
        form1_cases_win32 tst_win32_window tst_win32_library_failure tst_win32_card_host_window \
        ox952_lacks_memread ox952_wrong_stack vlm3307q-uart tst_cli_process tst_card_lock \
        card_lock_holder ending_host >/dev/null || cannot "a build of build-win32"
    [ -f build-win64/simulated-card/ZAVEL_OX952.DLL ] ||
        cannot "build-win64's simulated DLL, the other bitness (scripts/windows-window-tests.sh makes it)"
    cmake --build build-win64 -j2 --target host_probe host_timing >/dev/null ||
        cannot "a build of build-win64's probes of the card host"
    scripts/package-windows.sh build-win32/dist >/dev/null || cannot "the zips"
    tests/package/msi_install.sh --newer build-win32 build-win32/dist/*-win32.zip 9.99 \
        build-win32/msi-newer/newer-win32.msi >/dev/null || cannot "a newer 32-bit installer for the upgrade test"
    tests/package/msi_install.sh --newer build-win32 build-win32/dist/*-win32.zip "" \
        build-win32/msi-newer/rebuilt-win32.msi >/dev/null ||
        cannot "a rebuild of the 32-bit installer, of the same version, for the reinstall test"

    trap - ERR
    timeout -k 30 3600 unshare --user --map-root-user --mount --pid --fork --kill-child \
        --propagation private bash scripts/windows-32bit-tests.sh --namespace
}

# In the namespaces: i386 programs go to qemu-i386, then into the tree.
enter_tree() {
    local tree
    tree=$(readlink -f "$root/build-wine32-root")
    mount -t proc proc "$tree/proc" 2>/dev/null || mount --rbind /proc "$tree/proc"
    local binfmt=$tree/proc/sys/fs/binfmt_misc
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
        skip "a binfmt_misc of the user namespace's own (Linux 6.7 or later; this is $(uname -r))"
    local conf=/usr/share/qemu/binfmt.d/qemu-i386.conf
    [ -f $conf ] || cannot "$conf (qemu-user 10 or later)"
    # The F flag opens qemu-i386 now, so the tree needs no copy of it.
    IFS=: read -r _ name type offset magic mask _ _ <$conf
    echo ":$name:$type:$offset:$magic:$mask:$qemu:F" >"$binfmt/register" ||
        cannot "registering $qemu for i386 programs in binfmt_misc"
    mount --rbind /sys "$tree/sys"
    mount --rbind /dev "$tree/dev"
    mount -t tmpfs tmpfs "$tree/tmp"
    mkdir -p "$tree/vlm"
    mount --bind "$root" "$tree/vlm"
    exec chroot "$tree" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp LANG=C.UTF-8 \
        VLM_32BIT_STEPS="$only" bash /vlm/scripts/windows-32bit-tests.sh --tree
}

# Under WOW64 the 32-bit program finds 32-bit DLLs in SysWOW64, which it is shown as System32;
# the 64-bit System32 it never sees. The test program runs from a folder of its own, so that only
# the system folder holds a library, and first says that it is a 32-bit process on 64-bit Windows:
# a run that fell back to 32-bit Windows fails here.
wow64_binding_steps() { # build folder, label, seconds per step
    local build=$1 label=$2 seconds=$3
    local windows=$WINEPREFIX/drive_c/windows lonely
    lonely=$(mktemp -d -p "$build")
    cp "$build/binding_test.exe" "$lonely/"
    wine_step "$label: the program is a 32-bit process on 64-bit Windows (IsWow64Process)" "$seconds" \
        "$lonely" ./binding_test.exe --no-skip "--test-case=this is a 32-bit process on 64-bit Windows (WOW64)"
    cp "$build/ZAVEL_OX952.DLL" "$windows/syswow64/"
    wine_step "$label: the 32-bit library in SysWOW64 is bound" "$seconds" \
        "$lonely" ./binding_test.exe --no-skip "--test-case=under WOW64 the library in SysWOW64 is bound"
    mv "$windows/syswow64/ZAVEL_OX952.DLL" "$windows/system32/"
    wine_step "$label: a library only in the 64-bit System32 is not bound, and SysWOW64 is named" \
        "$seconds" "$lonely" ./binding_test.exe --no-skip \
        "--test-case=under WOW64 a library only in the 64-bit System32 is not bound*"
    rm -f "$windows/system32/ZAVEL_OX952.DLL"
    rm -rf "$lonely"
}

# The 32-bit program as most PCs run it: on 64-bit Windows. Everything the 32-bit builds have
# runs here.
wow64_prefix_run() { # scratch folder
    export WINEPREFIX=/tmp/wow64-prefix WINEARCH=win64
    # The 64-bit loader hands a 32-bit program to the tree's 32-bit one.
    wine=/usr/lib/wine/wine64
    export VLM_SYSTEM_FOLDER='C:\windows\syswow64' VLM_WOW64_FOLDER='C:\windows\syswow64'
    # The 64-bit build's system folder, which the box names beside the 32-bit build's places.
    export VLM_NATIVE_SYSTEM_FOLDER='C:\windows\system32'
    "$wine" --version >/dev/null 2>&1 || cannot "wine64 runs in the tree: $("$wine" --version 2>&1 | head -n 3)"
    echo "== 32-bit under WOW64 (WINEARCH=win64), i386 code under qemu-i386, on $DISPLAY"
    new_wine_prefix 900
    [ -d "$WINEPREFIX/drive_c/windows/syswow64" ] || cannot "a 64-bit prefix with SysWOW64 in the tree"

    local label="32-bit under WOW64"
    case $only in
    host) wow64_host_step "$label" && return ;;
    host-bench) wow64_host_bench "$1" && return ;;
    cases) wow64_cases_steps "$label" "$1" && return ;;
    esac
    wow64_binding_steps "$root/build-windows-i686" "$label" 600
    # An emulated wait lasts as long as the emulator lets it: the 64-bit run times the waits.
    wine_binding_steps "$root/build-windows-i686" "$label" 600 "--test-case-exclude=a 10 ms wait*"
    # Each emulated program starts in seconds: the lock's races run fewer rounds.
    VLM_RACE_ROUNDS=3 wine_window_steps "$root/build-win32" "$root/build-win64" "$label" 1200 "$1"
    wine_convention_steps "$root/build-windows-i686" "$root/build-win32" "$label" 1200

    set +e
    VLM_WINE=$wine timeout -k 10 600 bash tests/e2e/win32_zip_start.sh build-win32/dist/*-win32.zip \
        build-win32/simulated-card/ZAVEL_OX952.DLL sim/scenarios/default.scenario 2>&1 | sed 's/^/  /'
    result "${PIPESTATUS[0]}" "$label: the zip's program, unpacked and started as a user would"
    # The 32-bit installer is for 32-bit Windows: here it is refused (it is installed below, on
    # 32-bit Windows).
    VLM_WINE=$wine timeout -k 10 600 bash tests/package/msi_bitness.sh --refused build-win32/dist/*-win32.msi \
        build-win32/dist/*-win64.msi 2>&1 | sed 's/^/  /'
    result "${PIPESTATUS[0]}" "$label: the 32-bit installer is refused, silently and with its box, and installs nothing"
    set -e
    wow64_host_step "$label"
    timeout 60 /usr/lib/wine/wineserver -k 2>/dev/null || true
}

# The tables of cases through the Win32 window, as wine_window_steps runs them, alone.
wow64_cases_steps() { # label, scratch folder
    wine_reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    set_dpi 96
    ZAVEL_OX952_SIM_STATE=$(windows_path "$2/cards.state")
    export ZAVEL_OX952_SIM_STATE
    unset ZAVEL_OX952_SIM_SCENARIO
    wine_cases_step "$1: the tables of cases through the Win32 window" 1200 "$root/build-win32"
}

# The 64-bit package as most PCs will have it: 64-bit Windows with a 32-bit card library, which
# its programs load through the 32-bit card host beside them. Installed in this prefix, where it
# stays.
wow64_host_step() { # label
    wine_reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    set +e
    VLM_WINE=$wine timeout -k 10 1800 bash tests/e2e/wow64_host.sh build-win32/dist/*-win64.msi \
        build-win32/simulated-card/ZAVEL_OX952.DLL build-win64/simulated-card/ZAVEL_OX952.DLL \
        sim/scenarios/default.scenario build-win64/host_probe.exe build-win32/ending_host.exe 2>&1 |
        sed 's/^/  /'
    result "${PIPESTATUS[0]}" "$1: the 64-bit installer's programs load a 32-bit DLL through its 32-bit host, a 64-bit one through the 64-bit host, and tell a host that does not start"
    set -e
}

# What the 32-bit host costs the 64-bit program at start-up, here where 32-bit code runs: the
# 64-bit zip's programs, which start it for the 32-bit simulated DLL in their folder, beside the
# 32-bit zip's, which start the same host as their own. Printed, never enforced: emulated times are
# the emulator's.
wow64_host_bench() { # scratch folder
    local folder
    folder=$(mktemp -d -p "$1")
    unzip -q build-win32/dist/*-win64.zip -d "$folder/win64"
    unzip -q build-win32/dist/*-win32.zip -d "$folder/win32"
    cp build-win32/simulated-card/ZAVEL_OX952.DLL "$folder/win64/"
    cp build-win32/simulated-card/ZAVEL_OX952.DLL "$folder/win32/"
    wine_reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    ZAVEL_OX952_SIM_SCENARIO=$(windows_path "$root/sim/scenarios/default.scenario")
    ZAVEL_OX952_SIM_STATE=$(windows_path "$folder/cards.state")
    export ZAVEL_OX952_SIM_SCENARIO ZAVEL_OX952_SIM_STATE
    set +e
    (cd build-win64 && timeout -k 10 1200 "$wine" ./host_timing.exe command 15 \
        "$(windows_path "$folder/win64/vlm3307q-uart.exe")" \
        "$(windows_path "$folder/win32/vlm3307q-uart.exe")" --version 2>&1 | tr -d '\r' | sed 's/^/  /')
    result "${PIPESTATUS[0]}" "the 32-bit host's cost at the command line's start"
    (cd build-win64 && timeout -k 10 1200 "$wine" ./host_timing.exe window 7 \
        "$(windows_path "$folder/win64/VLM3307Q_UART_config.exe")" \
        "$(windows_path "$folder/win32/VLM3307Q_UART_config.exe")" 2>&1 | tr -d '\r' | sed 's/^/  /')
    result "${PIPESTATUS[0]}" "the 32-bit host's cost at the window's start"
    set -e
    rm -rf "$folder"
}

# 32-bit Windows, without WOW64, still exists: there the program's DLLs are in System32. Only
# what differs from WOW64 runs again: the binding's search and its tests, and the box's folder;
# and the 32-bit installer, which installs only here.
win32_prefix_run() { # scratch folder
    export WINEPREFIX=/tmp/win32-prefix WINEARCH=win32
    wine=/usr/lib/wine/wine
    export VLM_SYSTEM_FOLDER='C:\windows\system32'
    unset VLM_WOW64_FOLDER
    "$wine" --version >/dev/null 2>&1 || cannot "32-bit Wine runs in the tree: $("$wine" --version 2>&1 | head -n 3)"
    echo "== 32-bit on 32-bit Windows (WINEARCH=win32), under qemu-i386, on $DISPLAY"
    new_wine_prefix 900

    local label="32-bit on 32-bit Windows"
    if [ "$only" = cases ]; then
        wine_reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
        wine_library_fault_steps "$root/build-win32" "$label" 1200
        timeout 60 /usr/lib/wine/wineserver -k 2>/dev/null || true
        return
    fi
    wine_binding_steps "$root/build-windows-i686" "$label" 600 "--test-case-exclude=a 10 ms wait*"
    wine_reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    wine_library_box_step "$root/build-win32" "$root/build-win64" "$label" 1200
    wine_convention_steps "$root/build-windows-i686" "$root/build-win32" "$label" 1200
    wine_library_fault_steps "$root/build-win32" "$label" 1200
    wine_card_host_window_step "$root/build-win32" "$label" 1200 "$1"
    # The oldest Windows the 32-bit build starts on.
    wine_older_windows_steps "$root/build-win32" "$root/build-win64" "$label" 1200 winxp 5.1
    # The 32-bit installer, in a prefix of its own (made by the test), where nothing of the other
    # steps can hide or fake what an install leaves.
    set +e
    WINEPREFIX=/tmp/win32-prefix-msi VLM_WINE=$wine timeout -k 10 2400 bash tests/package/msi_install.sh \
        build-win32/dist/*-win32.msi build-win32/msi-newer/newer-win32.msi 9.99 \
        build-win32/simulated-card/ZAVEL_OX952.DLL sim/scenarios/default.scenario \
        build-win32/msi-newer/rebuilt-win32.msi 2>&1 | sed 's/^/  /'
    result "${PIPESTATUS[0]}" "$label: the installer installed silently, its programs run, reinstalled, replaced by a rebuild of the same version, upgraded, uninstalled"
    set -e
    timeout 60 /usr/lib/wine/wineserver -k 2>/dev/null || true
}

# One prefix's run in a subshell of its own, on an X server of its own (the end-to-end tests find
# their windows by name), its output kept in the scratch folder and its counts written beside it.
prefix_run_aside() { # scratch folder, function
    (
        start_xvfb "$1" || cannot "an X server in the tree"
        "$2" "$1"
        echo "$passed $failed" >"$1/counts"
    ) >"$1/output" 2>&1
}

# In the tree: the 32-bit tests under WOW64 and on 32-bit Windows, side by side: each emulated
# program keeps a core busy, and the two prefixes share nothing but the builds they read.
run_tests() {
    # shellcheck source=wine-steps.sh
    source scripts/wine-steps.sh
    trap - ERR
    # A program that crashes ends at once instead of waiting, emulated, for Wine's debugger.
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
    # The emulated program starts its window more slowly.
    export VLM_WINDOW_WAIT=180
    # A faulting instruction reaches Windows as the emulator reports it, not always as the
    # processor would (tests/cases/library_fault_cases.cpp).
    export VLM_CPU_EMULATED=1
    echo "== $(/usr/lib/wine/wine64 --version 2>/dev/null) from the tree's $(. /etc/os-release && echo "$VERSION_CODENAME")"

    local runs=(wow64_prefix_run) run work pids=()
    [ -n "$only" ] && [ "$only" != cases ] || runs+=(win32_prefix_run)
    [ "${#runs[@]}" -eq 1 ] || echo "== under WOW64 and on 32-bit Windows side by side; each one's output follows when both have ended"
    for run in "${runs[@]}"; do
        work=$(mktemp -d)
        prefix_run_aside "$work" "$run" &
        pids+=("$!:$work")
    done
    local entry counts
    for entry in "${pids[@]}"; do
        wait "${entry%%:*}" || true
        work=${entry#*:}
        cat "$work/output"
        if counts=$(cat "$work/counts" 2>/dev/null); then
            passed=$((passed + ${counts% *}))
            failed=$((failed + ${counts#* }))
        else
            # It stopped on its way (cannot, or a command that failed outside a step).
            failed=$((failed + 1))
        fi
    done

    finish
}

case ${1:-} in
--namespace) enter_tree ;;
--tree) root=/vlm && cd $root && run_tests ;;
*) prepare_and_enter ;;
esac
