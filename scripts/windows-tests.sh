#!/usr/bin/env bash
# Cross-builds the card binding, the simulated card library and the binding's tests for Windows.
# The 64-bit build runs under Wine; the 32-bit build is inspected here with objdump, and its tests
# run under 32-bit Wine in scripts/windows-32bit-tests.sh, as this machine runs no 32-bit code
# natively. Ends with "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=wine-steps.sh
source scripts/wine-steps.sh

build_card_only() { # build folder, toolchain file
    cmake -S . -B "$1" -G Ninja --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE="$2" -DVLM_CARD_ONLY=ON \
        -DCMAKE_BUILD_TYPE=Release -DVLM_WERROR=ON >/dev/null
    cmake --build "$1" -j2
}

exported_names() { # objdump, file
    "$1" -p "$2" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s\+\[ *[0-9]*\] //p' | sort
}

# The simulated library exports the ten functions under their plain names, and nothing else.
check_plain_exports() { # objdump, build folder, what
    local expected status=0
    expected=$(printf '%s\n' OX952_CardsInSystem OX952_Card_DID OX952_Card_BUS OX952_Card_SLOT \
        OX952_Open OX952_Close OX952_BAR11_BaseAdr OX952_BAR13_BaseAdr OX952_MemWrite \
        OX952_MemRead | sort)
    diff <(echo "$expected") <(exported_names "$1" "$2/ZAVEL_OX952.DLL") | sed 's/^/  /' ||
        status=1
    result $status "$3: ZAVEL_OX952.DLL exports the ten functions under their plain names only"
}

# Each test library exports exactly the names its .def file gives.
check_form_library_exports() { # objdump, build folder, what
    local status=0 def
    for def in "$2"/tests/binding/ox952_*.def; do
        local dll expected
        dll="$2/$(basename "$def" .def).dll"
        expected=$(sed -n 's/^    \([^ ]*\) = .*/\1/p' "$def" | sort)
        diff <(echo "$expected") <(exported_names "$1" "$dll") | sed "s|^|  $(basename "$dll"): |" ||
            status=1
    done
    result $status "$3: each test library exports the forms its .def file names"
}

# The test program loads the card library at run time and ships no runtime DLLs of its own.
check_system_imports() { # objdump, build folder, what
    local status=0 dll
    for dll in $("$1" -p "$2/binding_test.exe" | sed -n 's/^\s*DLL Name: //p'); do
        case "${dll,,}" in
        kernel32.dll | msvcrt.dll | winmm.dll | user32.dll | advapi32.dll | api-ms-win-*) ;;
        *) echo "  imports $dll"; status=1 ;;
        esac
    done
    result $status "$3: binding_test.exe imports only system DLLs"
}

# 32-bit: each of the ten functions of the binding calls through two pointers, a __stdcall one
# (the callee pops its N bytes of arguments, so the caller moves the stack back by N) and a
# __cdecl one. GCC 12 has been seen merging two such calls into one __stdcall call.
check_both_conventions() { # objdump, build folder, what
    local status=0 disassembly function name bytes body
    disassembly=$("$1" -d -C --no-show-raw-insn "$2/binding_test.exe")
    for function in CardsInSystem:4 Card_DID:8 Card_BUS:8 Card_SLOT:8 Open:8 Close:4 \
        BAR11_BaseAdr:12 BAR13_BaseAdr:12 MemWrite:12 MemRead:8; do
        name=OX952_${function%%:*}
        bytes=$(printf '0x%x' "${function#*:}")
        body=$(awk -v start="<zavel_ox952::$name(" \
            'index($0, start) && /:$/ { inside = 1; next } inside && /^$/ { exit } inside' \
            <<<"$disassembly")
        if [ "$(grep -cE '\s(call|jmp)\s+\*' <<<"$body")" -ne 2 ] ||
            [ "$(grep -A1 -E '\scall\s+\*' <<<"$body" | grep -cE "\ssub\s+\\\$$bytes,%esp")" -ne 1 ]; then
            echo "  $name: not one __stdcall call of $bytes bytes and one __cdecl call"
            status=1
        fi
    done
    result $status "$3: the binding calls each function as __stdcall or as __cdecl"
}

echo "== 64-bit build, run under Wine"
build=build-windows
build_card_only $build cmake/mingw-w64.cmake
check_plain_exports x86_64-w64-mingw32-objdump $build 64-bit
check_form_library_exports x86_64-w64-mingw32-objdump $build 64-bit
check_system_imports x86_64-w64-mingw32-objdump $build 64-bit

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
new_wine_prefix 600
wine_binding_steps $build 64-bit 600

echo "== 32-bit build, inspected (scripts/windows-32bit-tests.sh runs it)"
build32=build-windows-i686
build_card_only $build32 cmake/mingw-w64-i686.cmake
check_plain_exports i686-w64-mingw32-objdump $build32 32-bit
check_form_library_exports i686-w64-mingw32-objdump $build32 32-bit
check_system_imports i686-w64-mingw32-objdump $build32 32-bit
check_both_conventions i686-w64-mingw32-objdump $build32 32-bit

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
