#!/usr/bin/env bash
# Builds the Windows program for 32- and 64-bit Windows and makes, in dist/ (or the folder given):
#   VLM3307Q_UART_config-<version>-win32.zip and -win64.zip, for those who want no installer;
#   vlm3307q-uart-config-<version>-win32.msi and -win64.msi, the installers (scripts/make-msi.sh).
# Each holds the window's executable, the command line vlm3307q-uart.exe beside it and a short
# text on where the maker's ZAVEL_OX952.DLL must be; the simulated DLL is built into its own
# folder and never lands in a zip or an installer.
# Beside them, never in them, VLM3307Q_UART_config-<version>-win32-simulated/ and
# -win64-simulated/ hold both programs with the simulated ZAVEL_OX952.DLL beside them and the
# simulated card's scenarios: the programs to try under Wine or on a PC without the card.
#
#   package-windows.sh [--sign CERT.pfx [--timestamp URL]] [FOLDER]
# --sign Authenticode-signs both executables (before they go into the zips and the installers) and
# both installers with osslsigncode, with the certificate and key in CERT.pfx, whose password is
# read from the environment variable VLM_SIGN_PASSWORD (never an argument, which any user could
# read in the process list); --timestamp adds a countersignature from that RFC 3161 server, so
# the signature stays valid after the certificate expires. Without --sign nothing is signed.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."

usage() { echo "usage: $0 [--sign CERT.pfx [--timestamp URL]] [FOLDER]" >&2; exit 2; }
certificate="" timestamp=""
while [ $# -gt 0 ]; do
    case $1 in
    --sign) [ $# -ge 2 ] || usage; certificate=$2; shift 2 ;;
    --timestamp) [ $# -ge 2 ] || usage; timestamp=$2; shift 2 ;;
    -*) usage ;;
    *) break ;;
    esac
done
[ $# -le 1 ] || usage
[ -z "$timestamp" ] || [ -n "$certificate" ] || usage
if [ -n "$certificate" ]; then
    [[ $certificate == /* ]] || certificate=$caller/$certificate
    [ -f "$certificate" ] || { echo "$0: no certificate file $certificate" >&2; exit 2; }
    [ -n "${VLM_SIGN_PASSWORD+set}" ] ||
        { echo "$0: --sign reads the certificate's password from VLM_SIGN_PASSWORD, which is not set" >&2; exit 2; }
    command -v osslsigncode >/dev/null ||
        { echo "$0: --sign needs osslsigncode (scripts/setup-debian.sh test installs it)" >&2; exit 2; }
fi

out=${1:-dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Signs a file in place; osslsigncode reads the password from a pipe, never from its arguments.
sign() { # file
    [ -n "$certificate" ] || return 0
    local signed=$1.signed
    rm -f "$signed"
    osslsigncode sign -pkcs12 "$certificate" -readpass <(printf '%s' "$VLM_SIGN_PASSWORD") \
        -n "VLM-3307Q - UART config" -h sha256 ${timestamp:+-ts "$timestamp"} \
        -in "$1" -out "$signed" >/dev/null
    mv "$signed" "$1"
}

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
    sign "$stage/VLM3307Q_UART_config.exe"
    sign "$stage/vlm3307q-uart.exe"
    sed 's/$/\r/' packaging/README-windows.txt >"$stage/README.txt"
    local zip="$out/VLM3307Q_UART_config-$version-$suffix.zip"
    rm -f "$zip"
    (cd "$stage" && zip -q -X "$zip" VLM3307Q_UART_config.exe vlm3307q-uart.exe README.txt)
    echo "$zip"
    local msi="$out/vlm3307q-uart-config-$version-$suffix.msi"
    scripts/make-msi.sh "$build" "$stage" "$suffix" "$msi" >/dev/null
    sign "$msi"
    rm -rf "$stage"
    echo "$msi"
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
