#!/usr/bin/env bash
# Opens the Windows zips and fails if either holds any DLL, or anything but the program, the
# command line and their text, or a program for the wrong Windows, or a command line that is not a
# console program importing only system DLLs.
#   check_zips.sh WIN32.zip WIN64.zip
set -euo pipefail

failed=0
# What a static mingw console program may import: Windows' own DLLs only.
system_dlls="advapi32.dll kernel32.dll msvcrt.dll shell32.dll user32.dll winmm.dll"
fail() { echo "FAIL: $*"; failed=1; }

check() { # zip, objdump, expected file format
    local zip=$1 objdump=$2 format=$3
    [ -f "$zip" ] || { fail "$zip is missing"; return; }
    local entries
    entries=$(unzip -Z1 "$zip")
    if grep -qi '\.dll$' <<<"$entries"; then
        fail "$(basename "$zip") holds a DLL: $(grep -i '\.dll$' <<<"$entries" | tr '\n' ' ')"
    fi
    [ "$(LC_ALL=C sort <<<"$entries" | tr '\n' ' ')" = "README.txt VLM3307Q_UART_config.exe vlm3307q-uart.exe " ] ||
        fail "$(basename "$zip") holds $(tr '\n' ' ' <<<"$entries")"
    local unpacked
    unpacked=$(mktemp -d)
    unzip -q "$zip" -d "$unpacked"
    "$objdump" -f "$unpacked/VLM3307Q_UART_config.exe" | grep -q "file format $format" ||
        fail "$(basename "$zip") holds a program that is not $format"
    "$objdump" -f "$unpacked/vlm3307q-uart.exe" | grep -q "file format $format" ||
        fail "$(basename "$zip") holds a command line that is not $format"
    local headers
    headers=$("$objdump" -p "$unpacked/vlm3307q-uart.exe")
    grep -q "^Subsystem.*(Windows CUI)" <<<"$headers" ||
        fail "$(basename "$zip")'s vlm3307q-uart.exe is not a console program"
    for dll in $(sed -n 's/^\tDLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z'); do
        grep -qw "$dll" <<<"$system_dlls" ||
            fail "$(basename "$zip")'s vlm3307q-uart.exe imports $dll"
    done
    grep -q "ZAVEL_OX952.DLL" "$unpacked/README.txt" ||
        fail "$(basename "$zip")'s text does not say where ZAVEL_OX952.DLL goes"
    rm -rf "$unpacked"
}

check "$1" i686-w64-mingw32-objdump pei-i386
check "$2" x86_64-w64-mingw32-objdump pei-x86-64
[ $failed -eq 0 ] && echo "both zips hold the program, the command line and their text, and no DLL"
exit $failed
