#!/usr/bin/env bash
# The Windows program: cross-builds it for 64- and 32-bit Windows with -Werror and checks both
# builds' executables, the card hosts among them, with objdump; runs the window's tests and the tables of cases under wine64 on Xvfb
# (also at 120 and 144 DPI; the window's tests and the command line's also with Wine reporting
# Windows 7, the 64-bit build's oldest), the end-to-end test, makes the zips and checks them, tests the
# installers (tests/package/msi_steps.sh: signed, and installed under wine64), checks that the
# oldest Windows of each build would start its files (tests/package/check_imports.sh), and measures
# start-up and the card operations; and the command line vlm3307q-uart.exe the same way (objdump,
# its process tests and a deployment script under wine64); and the lock for the PC's cards across
# processes (tst_card_lock.exe). Ends with "N passed, N failed".
#
# The 64-bit build runs every test here under wine64; these machines execute no 32-bit code
# natively, so the 32-bit build's tests run under 32-bit Wine and qemu-i386 in
# scripts/windows-32bit-tests.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=common.sh
source scripts/common.sh
script_name="windows window"

build64=build-win64
build32=build-win32
targets=(VLM3307Q_UART_config vlm3307q-card-host zavel_ox952 form1_cases_win32 tst_win32_window
    bare_window bare_window_controls startup_probe operation_timing tst_win32_library_failure
    tst_win32_card_host_window ox952_lacks_memread vlm3307q-uart tst_cli_process tst_card_lock
    card_lock_holder)
for preset in win64 win32; do
    echo "== building build-$preset (the preset $preset)"
    cmake --preset $preset >/dev/null
    cmake --build --preset $preset --target "${targets[@]}"
done

# shellcheck source=wine-steps.sh
source scripts/wine-steps.sh

echo "== the executables, by objdump"
# Only system DLLs: no libstdc++, libgcc or winpthread to ship beside the program.
system_dlls="advapi32.dll comctl32.dll gdi32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll winmm.dll"
check_exe() { # objdump, exe, file format, subsystem (GUI or CUI, the console)
    local objdump=$1 exe=$2 format=$3 subsystem=${4:-GUI} status=0
    local headers
    headers=$("$objdump" -p "$exe")
    "$objdump" -f "$exe" | grep -q "file format $format" || { echo "  not $format"; status=1; }
    grep -q "^Subsystem.*(Windows $subsystem)" <<<"$headers" || { echo "  not a Windows $subsystem program"; status=1; }
    for dll in $(sed -n 's/^\tDLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z'); do
        grep -qw "$dll" <<<"$system_dlls" || { echo "  imports $dll"; status=1; }
    done
    local size
    size=$(stat -c %s "$exe")
    [ "$size" -lt $((2 * 1024 * 1024)) ] || { echo "  $size bytes"; status=1; }
    result $status "$exe: $format, $subsystem subsystem, imports only system DLLs, $((size / 1024)) KiB"
}
check_exe x86_64-w64-mingw32-objdump $build64/VLM3307Q_UART_config.exe pei-x86-64
check_exe i686-w64-mingw32-objdump $build32/VLM3307Q_UART_config.exe pei-i386
check_exe x86_64-w64-mingw32-objdump $build64/vlm3307q-uart.exe pei-x86-64 CUI
check_exe i686-w64-mingw32-objdump $build32/vlm3307q-uart.exe pei-i386 CUI
# The card host opens no console, whether a window or the command line starts it.
check_exe x86_64-w64-mingw32-objdump $build64/vlm3307q-card-host64.exe pei-x86-64
check_exe i686-w64-mingw32-objdump $build32/vlm3307q-card-host32.exe pei-i386

# The simulated library lives in its own folder, never beside the program.
status=0
for build in $build64 $build32; do
    [ ! -e $build/ZAVEL_OX952.DLL ] || { echo "  $build/ZAVEL_OX952.DLL beside the program"; status=1; }
    [ -f $build/simulated-card/ZAVEL_OX952.DLL ] || { echo "  no $build/simulated-card/ZAVEL_OX952.DLL"; status=1; }
done
result $status "the simulated ZAVEL_OX952.DLL is built into simulated-card/, not beside the program"

echo "== Windows zips"
scripts/package-windows.sh "$build64/dist" >/dev/null
set +e
tests/package/check_zips.sh $build64/dist/VLM3307Q_UART_config-1.02-win32.zip \
    $build64/dist/VLM3307Q_UART_config-1.02-win64.zip | sed 's/^/  /'
result "${PIPESTATUS[0]}" "the zips hold their programs and hosts (the 64-bit one both hosts) and the text, and no DLL"
# Windows XP SP3 starts every 32-bit file, Windows 7 SP1 every 64-bit one: no function imported
# that Windows lacks, no newer OS or subsystem version in the header. The simulated DLLs too,
# which the try-out folders hold.
tests/package/check_imports.sh $build64/dist/VLM3307Q_UART_config-1.02-win32.zip \
    $build64/dist/VLM3307Q_UART_config-1.02-win64.zip $build32/simulated-card/ZAVEL_OX952.DLL \
    $build64/simulated-card/ZAVEL_OX952.DLL | sed 's/^/  /'
result "${PIPESTATUS[0]}" "every program and DLL imports only what its oldest Windows exports (XP SP3, 7 SP1), and its header asks for no newer Windows"
set -e
# Beside the zips, the folders to try the programs in without the card, each with the simulated
# DLL of its bitness; the 64-bit one holds the 32-bit host too, as the 64-bit zip does.
status=0
for suffix in win32 win64; do
    folder=$build64/dist/VLM3307Q_UART_config-1.02-$suffix-simulated
    files=(VLM3307Q_UART_config.exe vlm3307q-uart.exe vlm3307q-card-host32.exe ZAVEL_OX952.DLL
        scenarios/default.scenario)
    [ $suffix = win32 ] || files+=(vlm3307q-card-host64.exe)
    for file in "${files[@]}"; do
        [ -f "$folder/$file" ] || { echo "  no $folder/$file"; status=1; }
    done
done
cmp -s $build64/dist/VLM3307Q_UART_config-1.02-win32-simulated/ZAVEL_OX952.DLL \
    $build32/simulated-card/ZAVEL_OX952.DLL || { echo "  the 32-bit folder's DLL is not the 32-bit one"; status=1; }
cmp -s $build64/dist/VLM3307Q_UART_config-1.02-win64-simulated/ZAVEL_OX952.DLL \
    $build64/simulated-card/ZAVEL_OX952.DLL || { echo "  the 64-bit folder's DLL is not the 64-bit one"; status=1; }
cmp -s $build64/dist/VLM3307Q_UART_config-1.02-win64-simulated/vlm3307q-card-host32.exe \
    $build32/vlm3307q-card-host32.exe || { echo "  the 64-bit folder's vlm3307q-card-host32.exe is not the 32-bit build's"; status=1; }
result $status "beside the zips, the programs with the simulated DLL of their bitness and its scenarios, to try out"

# Wine, on an X server of our own.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
work=$(mktemp -d -p "$root/$build64")
xvfb_pid=""
# shellcheck disable=SC2317 # run at exit (on_exit)
cleanup() {
    WINEPREFIX="$root/$build64/wineprefix" "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
on_exit cleanup
if ! start_xvfb "$work"; then
    # CI runs them or fails (.ci/run); a local run may go on without them.
    skip_or_fail VLM_REQUIRE_X_SERVER "the Wine tests" "they need an X server"
    finish
fi

export WINEPREFIX="$root/$build64/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# 64-bit Windows, as the 64-bit program sees it.
export VLM_SYSTEM_FOLDER='C:\windows\system32' VLM_WOW64_FOLDER='C:\windows\syswow64'
new_wine_prefix 600
echo "== under wine64 on $DISPLAY"
# The 64-bit program beside the 32-bit simulated DLL starts the 32-bit card host, which plain
# wine64 cannot run: the box then tells why.
VLM_OTHER_HOST_CANNOT_RUN=$(windows_path "$root/$build32/vlm3307q-card-host32.exe")
export VLM_OTHER_HOST_CANNOT_RUN
wine_window_steps "$root/$build64" "$root/$build32" 64-bit 600 "$work"
# The oldest Windows the 64-bit build starts on.
wine_older_windows_steps "$root/$build64" "$root/$build32" 64-bit 600 win7 6.1
unset VLM_OTHER_HOST_CANNOT_RUN

# shellcheck source=../tests/package/msi_steps.sh
source tests/package/msi_steps.sh && msi_steps "$root/$build64/dist" "$root/$build64" "$root/$build32" "$work"

echo "== figures (measured, reported; noisy on a shared machine, so they fail no run)"
probe=$(mktemp -d -p "$work")
cp $build64/VLM3307Q_UART_config.exe $build64/vlm3307q-card-host64.exe $build64/bare_window.exe \
    $build64/bare_window_controls.exe $build64/simulated-card/ZAVEL_OX952.DLL "$probe/"
# The floor is the start of a bare window with the same kinds of controls in the same places
# (under Wine each drop-down list brings a top-level list window of its own, a cost of the
# toolkit, not of the program) plus the 20 ms of waits discovery of the default machine's two
# cards must make, as on Linux. The bare window without controls is reported beside it, for
# information.
(cd $build64 && ZAVEL_OX952_SIM_SCENARIO=$(windows_path "$root/sim/scenarios/default.scenario") \
    "$wine" ./startup_probe.exe 15 1.2 20 "$(windows_path "$probe/VLM3307Q_UART_config.exe")" \
    " VLM-3307Q  -  UART config  (v.1.02)" "$(windows_path "$probe/bare_window_controls.exe")" \
    "bare window with controls" "$(windows_path "$probe/bare_window.exe")" "bare window" 2>&1 |
    tr -d '\r' | sed 's/^/  /') || echo "  NOT MET: start-up ratio above 1.2"
# Memory: the program and its host together, each page they share counted once, against the
# same bare window. The tool reading the page frames runs on Linux, outside Wine.
g++ -O2 -std=c++17 -o "$probe/joint_resident" bench/JointResident.cpp bench/joint_resident.cpp
(ZAVEL_OX952_SIM_SCENARIO=$(windows_path "$root/sim/scenarios/default.scenario") \
    bash tests/win32/joint_memory.sh "$wine" "$probe/joint_resident" 5 1.3 "$probe" \
    VLM3307Q_UART_config.exe " VLM-3307Q  -  UART config  (v.1.02)" \
    bare_window_controls.exe "bare window with controls" 2>&1 | sed 's/^/  /') ||
    echo "  NOT MET: the program and its host together above 1.3 times the bare window's memory"
(cd $build64 && "$wine" ./operation_timing.exe 21 1.05 2>&1 | tr -d '\r' | sed 's/^/  /') ||
    echo "  NOT MET: an operation took more than 5 % over its waits"

finish
