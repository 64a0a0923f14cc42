#!/usr/bin/env bash
# Opens the Windows zips and fails if either holds any DLL, or anything but the program and its
# text, or a program for the wrong Windows.
#   check_zips.sh WIN32.zip WIN64.zip
set -euo pipefail

failed=0
fail() { echo "FAIL: $*"; failed=1; }

check() { # zip, objdump, expected file format
    local zip=$1 objdump=$2 format=$3
    [ -f "$zip" ] || { fail "$zip is missing"; return; }
    local entries
    entries=$(unzip -Z1 "$zip")
    if grep -qi '\.dll$' <<<"$entries"; then
        fail "$(basename "$zip") holds a DLL: $(grep -i '\.dll$' <<<"$entries" | tr '\n' ' ')"
    fi
    [ "$(sort <<<"$entries" | tr '\n' ' ')" = "README.txt VLM3307Q_UART_config.exe " ] ||
        fail "$(basename "$zip") holds $(tr '\n' ' ' <<<"$entries")"
    local unpacked
    unpacked=$(mktemp -d)
    unzip -q "$zip" -d "$unpacked"
    "$objdump" -f "$unpacked/VLM3307Q_UART_config.exe" | grep -q "file format $format" ||
        fail "$(basename "$zip") holds a program that is not $format"
    grep -q "ZAVEL_OX952.DLL" "$unpacked/README.txt" ||
        fail "$(basename "$zip")'s text does not say where ZAVEL_OX952.DLL goes"
    rm -rf "$unpacked"
}

check "$1" i686-w64-mingw32-objdump pei-i386
check "$2" x86_64-w64-mingw32-objdump pei-x86-64
[ $failed -eq 0 ] && echo "both zips hold the program and its text, and no DLL"
exit $failed
