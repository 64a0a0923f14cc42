#!/usr/bin/env bash
# Builds the Windows program for 32- and 64-bit Windows and makes one zip for each:
#   VLM3307Q_UART_config-<version>-win32.zip and -win64.zip, in dist/ (or the folder given).
# Each holds the window's executable, the command line vlm3307q-uart.exe beside it and a short
# text on where the maker's ZAVEL_OX952.DLL must be; the simulated DLL is built into its own
# folder and never lands in a zip.
# Beside the zips, never in them, VLM3307Q_UART_config-<version>-win32-simulated/ and
# -win64-simulated/ hold both programs with the simulated ZAVEL_OX952.DLL beside them and the
# simulated card's scenarios: the programs to try under Wine or on a PC without the card.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)

package() { # toolchain file, build folder, zip suffix
    local toolchain=$1 build=$2 suffix=$3
    cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DVLM_WERROR=ON -DBUILD_TESTING=ON >/dev/null
    cmake --build "$build" -j2 --target VLM3307Q_UART_config vlm3307q-uart
    local version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    local stage
    stage=$(mktemp -d)
    cp "$build/VLM3307Q_UART_config.exe" "$build/vlm3307q-uart.exe" "$stage/"
    sed 's/$/\r/' packaging/README-windows.txt >"$stage/README.txt"
    local zip="$out/VLM3307Q_UART_config-$version-$suffix.zip"
    rm -f "$zip"
    (cd "$stage" && zip -q -X "$zip" VLM3307Q_UART_config.exe vlm3307q-uart.exe README.txt)
    rm -rf "$stage"
    echo "$zip"
}

# The build's program with the simulated DLL in its folder, where the program looks first.
try_out() { # build folder, suffix
    local build=$1 suffix=$2
    cmake --build "$build" -j2 --target zavel_ox952
    local version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    local folder="$out/VLM3307Q_UART_config-$version-$suffix-simulated"
    rm -rf "$folder"
    mkdir -p "$folder/scenarios"
    cp "$build/VLM3307Q_UART_config.exe" "$build/vlm3307q-uart.exe" \
        "$build/simulated-card/ZAVEL_OX952.DLL" "$folder/"
    cp sim/scenarios/*.scenario "$folder/scenarios/"
    echo "$folder"
}

package cmake/mingw-w64-i686.cmake build-win32 win32
package cmake/mingw-w64.cmake build-win64 win64
try_out build-win32 win32
try_out build-win64 win64
