#!/usr/bin/env bash
# Cross-builds the card binding and the simulated card library for 64-bit Windows and runs the
# binding's console test under Wine. Ends with "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-windows
cmake -S . -B $build -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DVLM_CARD_ONLY=ON \
    -DCMAKE_BUILD_TYPE=Release -DVLM_WERROR=ON >/dev/null
cmake --build $build

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$wine" wineboot --init >/dev/null 2>&1 || true

# The simulated library keeps its cards' state in a fresh scratch file, so every run starts from
# its default machine.
scratch=$(mktemp -d -p "$PWD/$build")
trap 'rm -rf "$scratch"' EXIT
ZAVEL_OX952_SIM_STATE=$("$wine" winepath -w "$scratch/cards.state" 2>/dev/null | tr -d '\r')
export ZAVEL_OX952_SIM_STATE
unset ZAVEL_OX952_SIM_SCENARIO

passed=0
failed=0
result() {
    if [ "$1" -eq 0 ]; then passed=$((passed + 1)); echo "PASS: $2"; else failed=$((failed + 1)); echo "FAIL: $2"; fi
}

# The library exports the ten functions under their plain names.
exports=$(x86_64-w64-mingw32-objdump -p $build/ZAVEL_OX952.DLL)
status=0
for name in OX952_CardsInSystem OX952_Card_DID OX952_Card_BUS OX952_Card_SLOT OX952_Open \
    OX952_Close OX952_BAR11_BaseAdr OX952_BAR13_BaseAdr OX952_MemWrite OX952_MemRead; do
    grep -Eq "\] $name\$" <<<"$exports" || { echo "  $name is not exported"; status=1; }
done
result $status "ZAVEL_OX952.DLL exports the ten functions"

run() { # name, folder to run in, arguments...
    local name=$1 folder=$2
    shift 2
    set +e
    (cd "$folder" && "$wine" "$@" 2>&1 | tr -d '\r' | sed 's/^/  /')
    local status=${PIPESTATUS[0]}
    set -e
    result "$status" "$name"
}

# Beside the executable.
run "binds the library beside the executable" $build ./binding_test.exe beside

# The simulated DLL's own file calls: the write above is in its state file, with no temporary file
# left; a state file it cannot use is set aside, not overwritten.
status=0
grep -qx "card 1 routing 4 2 0 0 3 4 eeprom 1 2 0 0 3 4 control 0" "$scratch/cards.state" || status=1
[ "$(ls "$scratch")" = "$(printf 'cards.state\ncards.state.lock')" ] || status=1
printf 'not a state\n' >"$scratch/cards.state"
(cd $build && "$wine" ./binding_test.exe beside >/dev/null 2>&1) || status=1
[ "$(cat "$scratch"/cards.state.bad-*)" = "not a state" ] || status=1
result $status "the simulated DLL keeps its state file and sets an unusable one aside"

# Only in the current directory: the executable lives elsewhere, the DLL sits where it is run.
lonely=$(mktemp -d -p "$PWD/$build")
mkdir "$lonely/bin" "$lonely/cwd"
cp $build/binding_test.exe "$lonely/bin/"
cp $build/ZAVEL_OX952.DLL "$lonely/cwd/"
run "ignores a library in the current directory" "$lonely/cwd" ../bin/binding_test.exe not-beside
rm -rf "$lonely"

run "refuses a library that lacks a function" $build ./binding_test.exe incomplete \
    "$("$wine" winepath -w "$PWD/$build/INCOMPLETE_OX952.DLL" 2>/dev/null | tr -d '\r')"
run "waits 10 ms through Sleep" $build ./binding_test.exe wait

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
