#!/usr/bin/env bash
# Writes the functions the oldest Windows of each build exports, one "dll function" a line, for
# check_imports.sh:
#   windows-functions-xp.txt  Windows XP SP3, _WIN32_WINNT=0x0501 (the 32-bit build's minimum)
#   windows-functions-7.txt   Windows 7 SP1, _WIN32_WINNT=0x0601 (the 64-bit build's minimum)
# Made from mingw-w64's own headers and import libraries, as Debian packages them:
# - the Windows API DLLs the programs may import: the functions mingw-w64's import library of
#   the DLL imports (its "I" symbols, not the functions mingw-w64 adds itself) that mingw-w64's
#   headers still declare with _WIN32_WINNT and WINVER set to that Windows;
# - less the functions those headers declare for every version although Microsoft's documentation
#   gives them a newer Windows (below, with that Windows);
# - msvcrt.dll, whose headers know no Windows version: Windows XP's msvcrt.dll is the C runtime
#   of version 7.0, so for XP the functions of mingw-w64's import library of msvcr70.dll, and for
#   Windows 7 those of its library for the system's msvcrt.dll (libmsvcrt-os.a).
# Run it again after a change of the mingw-w64 packages:
#   tests/package/windows_functions.sh
set -euo pipefail
cd "$(dirname "$0")"
# shellcheck source=../../scripts/common.sh
source ../../scripts/common.sh

# The DLLs the programs may import (check_zips.sh), less msvcrt.dll.
dlls="advapi32 comctl32 gdi32 kernel32 shell32 user32 winmm"

# Declared by mingw-w64's libloaderapi.h whatever _WIN32_WINNT says; Windows 8, or Windows 7 and
# Vista with KB2533623 (Microsoft's documentation of SetDefaultDllDirectories and AddDllDirectory).
newer_than_headers_say="AddDllDirectory RemoveDllDirectory SetDefaultDllDirectories"

work=$(mktemp -d)
on_exit rm -rf "$work"
cat >"$work/probe.c" <<'PROBE'
#include <windows.h>
#include <aclapi.h>
#include <commctrl.h>
#include <mmsystem.h>
#include <psapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>
PROBE

# The names an import library imports, without the decoration of 32-bit names (a leading
# underscore, and "@" with the size of a stdcall function's arguments).
imports() { # nm, import library
    local undecorate='s/@[0-9]*$//'
    [[ $1 != i686-* ]] || undecorate='s/^_//; s/@[0-9]*$//'
    "$1" "$2" 2>/dev/null | sed -n 's/^[0-9a-f]* I __imp_\(.*\)$/\1/p' | sed "$undecorate" |
        LC_ALL=C sort -u
}

write() { # output, Windows, _WIN32_WINNT, mingw triplet, msvcrt import library
    local output=$1 windows=$2 version=$3 triplet=$4 crt=$5
    local nm=$triplet-nm gcc=$triplet-gcc lib=/usr/$triplet/lib
    "$gcc" -E -P -D_WIN32_WINNT="$version" -DWINVER="$version" "$work/probe.c" |
        grep -oE '\b[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\(' | tr -d ' \t(' | LC_ALL=C sort -u |
        grep -vxF -f <(tr ' ' '\n' <<<"$newer_than_headers_say") >"$work/declared"
    {
        echo "# The functions $windows exports, for the import check of its build (check_imports.sh)."
        echo "# Made by tests/package/windows_functions.sh from mingw-w64's headers with"
        echo "# _WIN32_WINNT=$version and its import libraries (Debian's mingw-w64-common"
        echo "# $(dpkg-query -W -f '${Version}' mingw-w64-common 2>/dev/null || echo '?')); msvcrt.dll from $(basename "$crt")."
        echo "# Left out although declared there: $newer_than_headers_say (Microsoft's documentation)."
        local dll
        for dll in $dlls; do
            imports "$nm" "$lib/lib$dll.a" | LC_ALL=C join - "$work/declared" | sed "s/^/$dll.dll /"
        done
        imports "$nm" "$crt" | sed 's/^/msvcrt.dll /'
    } >"$output"
    echo "$output: $(grep -vc '^#' "$output") functions"
}

write windows-functions-xp.txt "Windows XP SP3" 0x0501 i686-w64-mingw32 \
    /usr/i686-w64-mingw32/lib/libmsvcr70.a
write windows-functions-7.txt "Windows 7 SP1" 0x0601 x86_64-w64-mingw32 \
    /usr/x86_64-w64-mingw32/lib/libmsvcrt-os.a
