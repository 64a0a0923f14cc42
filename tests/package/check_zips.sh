#!/usr/bin/env bash
# Opens the Windows zips and fails if either holds any DLL, or anything but its programs, their
# card hosts and their text, or a program for the wrong Windows, or a program of the wrong kind
# (window, console, or the host, which opens no console), or one importing anything but Windows'
# own DLLs. The 32-bit zip holds the 32-bit build alone, its host among it; the 64-bit zip the
# 64-bit build and, for a 32-bit DLL, the 32-bit host: the same file as the 32-bit zip's.
#   check_zips.sh WIN32.zip WIN64.zip
set -euo pipefail
# shellcheck source=../../scripts/common.sh
source "$(dirname "$0")/../../scripts/common.sh"

# What a static mingw program may import: Windows' own DLLs only.
system_dlls="advapi32.dll comctl32.dll gdi32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll winmm.dll"

work=$(mktemp -d)
on_exit rm -rf "$work"

# Each problem fails a check of its own; a zip or program without one passes.
program() { # zip, unpacked folder, program, objdump, file format, subsystem (GUI, or CUI: the console)
    local zip=$1 exe=$2/$3 objdump=$4 format=$5 subsystem=$6 failed_before=$failed
    [ -f "$exe" ] || return 0 # the list of entries said so already
    "$objdump" -f "$exe" 2>/dev/null | grep -q "file format $format" || result 1 "$zip's $3 is not $format"
    local headers
    headers=$("$objdump" -p "$exe" 2>/dev/null || true)
    grep -q "^Subsystem.*(Windows $subsystem)" <<<"$headers" || result 1 "$zip's $3 is not a Windows $subsystem program"
    for dll in $(sed -n 's/^\tDLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z'); do
        grep -qw "$dll" <<<"$system_dlls" || result 1 "$zip's $3 imports $dll"
    done
    pass_unless_failed "$failed_before" "$zip's $3: $format, Windows $subsystem, imports only Windows' own DLLs"
}

check_zip() { # zip, the entries it must hold (sorted)
    local zip=$1 expected=$2 failed_before=$failed
    [ -f "$zip" ] || { result 1 "$zip is missing"; return; }
    local name entries
    name=$(basename "$zip")
    entries=$(unzip -Z1 "$zip")
    if grep -qi '\.dll$' <<<"$entries"; then
        result 1 "$name holds a DLL: $(grep -i '\.dll$' <<<"$entries" | tr '\n' ' ')"
    fi
    [ "$(LC_ALL=C sort <<<"$entries" | tr '\n' ' ')" = "$expected " ] || result 1 "$name holds $(tr '\n' ' ' <<<"$entries")"
    mkdir -p "$work/$name"
    unzip -q "$zip" -d "$work/$name"
    grep -q "ZAVEL_OX952.DLL" "$work/$name/README.txt" || result 1 "$name's text does not say where ZAVEL_OX952.DLL goes"
    pass_unless_failed "$failed_before" "$name holds $expected, no DLL, and its text says where ZAVEL_OX952.DLL goes"
}

zip32=$(basename "$1") zip64=$(basename "$2")
check_zip "$1" "README.txt VLM3307Q_UART_config.exe vlm3307q-card-host32.exe vlm3307q-uart.exe"
check_zip "$2" "README.txt VLM3307Q_UART_config.exe vlm3307q-card-host32.exe vlm3307q-card-host64.exe vlm3307q-uart.exe"
program "$zip32" "$work/$zip32" VLM3307Q_UART_config.exe i686-w64-mingw32-objdump pei-i386 GUI
program "$zip32" "$work/$zip32" vlm3307q-uart.exe i686-w64-mingw32-objdump pei-i386 CUI
program "$zip32" "$work/$zip32" vlm3307q-card-host32.exe i686-w64-mingw32-objdump pei-i386 GUI
program "$zip64" "$work/$zip64" VLM3307Q_UART_config.exe x86_64-w64-mingw32-objdump pei-x86-64 GUI
program "$zip64" "$work/$zip64" vlm3307q-uart.exe x86_64-w64-mingw32-objdump pei-x86-64 CUI
program "$zip64" "$work/$zip64" vlm3307q-card-host64.exe x86_64-w64-mingw32-objdump pei-x86-64 GUI
program "$zip64" "$work/$zip64" vlm3307q-card-host32.exe i686-w64-mingw32-objdump pei-i386 GUI
# The 64-bit zip's 32-bit host is the 32-bit build's own: the same bytes as the 32-bit zip's.
if [ -f "$work/$zip64/vlm3307q-card-host32.exe" ]; then
    cmp -s "$work/$zip64/vlm3307q-card-host32.exe" "$work/$zip32/vlm3307q-card-host32.exe" &&
        status=0 || status=1
    result "$status" "$zip64's vlm3307q-card-host32.exe is $zip32's"
fi
finish
