#!/usr/bin/env bash
# Cross-builds the card binding, the simulated card library and the binding's tests for Windows.
# The 64-bit build runs under Wine; the 32-bit build is inspected here with objdump, and its tests
# run under 32-bit Wine in scripts/windows-32bit-tests.sh, as this machine runs no 32-bit code
# natively. Ends with "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=wine-steps.sh
source scripts/wine-steps.sh
script_name=windows

build_card_only() { # preset (CMakePresets.json)
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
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

ox952_functions=(CardsInSystem:4 Card_DID:8 Card_BUS:8 Card_SLOT:8 Open:8 Close:4 BAR11_BaseAdr:12
    BAR13_BaseAdr:12 MemWrite:12 MemRead:8)

# 32-bit: each of the ten functions of the binding calls the library only through the thunk that
# restores the stack pointer (card/observed_call.cpp), never through a pointer of its own; the
# thunk makes one call through a pointer and puts the stack pointer back after it.
check_calls_through_thunk() { # objdump, build folder, what
    local status=0 disassembly function name body thunk
    disassembly=$("$1" -d -C --no-show-raw-insn "$2/binding_test.exe")
    body_of() { awk -v start="<$1" 'index($0, start) && /:$/ { inside = 1; next } inside && /^$/ { exit } inside' <<<"$disassembly"; }
    for function in "${ox952_functions[@]}"; do
        name=OX952_${function%%:*}
        body=$(body_of "zavel_ox952::$name(")
        if [ -z "$body" ] || grep -qE '\s(call|jmp)\s+\*' <<<"$body" ||
            [ "$(grep -cE '\scall\s+[0-9a-f]+ <_?Ox952ObservedCall>' <<<"$body")" -ne 1 ]; then
            echo "  $name: not one call through the thunk and no other call through a pointer"
            status=1
        fi
    done
    thunk=$(body_of "Ox952ObservedCall>")
    if [ "$(grep -cE '\s(call|jmp)\s+\*' <<<"$thunk")" -ne 1 ] ||
        ! grep -A4 -E '\scall\s+\*' <<<"$thunk" | grep -qE '\smov\s+%esi,%esp'; then
        echo "  the thunk: not one call through a pointer with the stack pointer restored after it"
        status=1
    fi
    result $status "$3: every call into the card library goes through the thunk"
}

# The return of the function that each of a library's exports leads to: "name ret" or
# "name ret $0x8".
export_returns() { # objdump, library
    local base name rva address
    base=$("$1" -p "$2" | awk '$1 == "ImageBase" { print $2 }')
    "$1" -p "$2" | awk '
        /^Export Address Table --/ { part = "addresses"; next }
        /^\[Ordinal\/Name Pointer\] Table/ { part = "names"; next }
        /^$/ { part = "" }
        part == "addresses" && /Export RVA/ { sub(/.*\]/, ""); rva[n++] = $1 }
        part == "names" { gsub(/[][]/, " "); print $2, rva[$1] }' |
        while read -r name rva; do
            address=$(printf '0x%x' $((0x$base + 0x$rva)))
            echo "$name $("$1" -d --no-show-raw-insn --start-address="$address" \
                --stop-address=$((address + 256)) "$2" | grep -m1 -E '\sret' | sed 's/.*\s\(ret.*\)/\1/; s/\s\+/ /g; s/ $//')"
        done | sort
}

# 32-bit: the libraries the card is called through in the tests are of the convention they claim,
# whatever their names: __stdcall functions end in `ret $N` (N the arguments' bytes), __cdecl ones
# and those taking their arguments in registers in a plain `ret`; the one of a wrong size pops 8 bytes in OX952_CardsInSystem.
check_library_conventions() { # objdump, build folder, what
    local status=0 row library convention form expected function name bytes ret
    for row in forward_plain_stdcall:stdcall:plain forward_plain_cdecl:cdecl:plain \
        forward_plain_register:cdecl:plain forward_decorated_stdcall:stdcall:_name@N forward_underscore_cdecl:cdecl:_name \
        plain:stdcall:plain plain_cdecl:cdecl:plain underscore_decorated:stdcall:_name@N \
        underscore:cdecl:_name wrong_stack:wrong:plain; do
        IFS=: read -r library convention form <<<"$row"
        expected=$(for function in "${ox952_functions[@]}"; do
            name=OX952_${function%%:*}
            bytes=${function#*:}
            case $form in _name@N) name=_$name@$bytes ;; _name) name=_$name ;; esac
            case $convention:$name in
            cdecl:*) ret="ret" ;;
            wrong:OX952_CardsInSystem) ret=$(printf 'ret $0x%x' $((bytes + 4))) ;;
            *) ret=$(printf 'ret $0x%x' "$bytes") ;;
            esac
            echo "$name $ret"
        done | sort)
        diff <(echo "$expected") <(export_returns "$1" "$2/ox952_$library.dll" | grep -v '^ForwardCardCallsTo ') |
            sed "s|^|  ox952_$library.dll: |" || status=1
    done
    result $status "$3: each test library's functions return as their convention does (ret \$N or ret)"
}

echo "== 64-bit build, run under Wine"
build=build-windows
build_card_only windows-card-64
check_plain_exports x86_64-w64-mingw32-objdump $build 64-bit
check_form_library_exports x86_64-w64-mingw32-objdump $build 64-bit
check_system_imports x86_64-w64-mingw32-objdump $build 64-bit

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
new_wine_prefix 600
wine_binding_steps $build 64-bit 600

echo "== 32-bit build, inspected (scripts/windows-32bit-tests.sh runs it)"
build32=build-windows-i686
build_card_only windows-card-32
check_plain_exports i686-w64-mingw32-objdump $build32 32-bit
check_form_library_exports i686-w64-mingw32-objdump $build32 32-bit
check_system_imports i686-w64-mingw32-objdump $build32 32-bit
check_calls_through_thunk i686-w64-mingw32-objdump $build32 32-bit
check_library_conventions i686-w64-mingw32-objdump $build32 32-bit

finish
