#!/usr/bin/env bash
# Builds the Windows program for 32- and 64-bit Windows and makes, in dist/ (or the folder given):
#   VLM3307Q_UART_config-<version>-win32.zip and -win64.zip, for those who want no installer;
#   vlm3307q-uart-config-<version>-win32.msi and -win64.msi, the installers (scripts/make-msi.sh).
# Each holds the window's executable, the command line vlm3307q-uart.exe beside it, the card host
# they start from their folder to load the maker's ZAVEL_OX952.DLL, and a short text on where that
# DLL must be. The 64-bit ones, for 64-bit Windows, hold the 64-bit programs and a host of each
# bitness, vlm3307q-card-host64.exe and vlm3307q-card-host32.exe (the 32-bit build's): a DLL loads
# only into a process of its own bitness, and the programs start the host the DLL they find needs.
# The 32-bit ones are for 32-bit Windows and hold the 32-bit build alone, with its host. The
# simulated DLL is built into its own folder and never lands in a zip or an installer.
# Beside them, never in them, VLM3307Q_UART_config-<version>-win32-simulated/ and
# -win64-simulated/ hold the same programs and hosts with the simulated ZAVEL_OX952.DLL of the
# folder's bitness beside them and the simulated card's scenarios: the programs to try under Wine
# or on a PC without the card.
#
#   package-windows.sh [--sign CERT.pfx [--timestamp URL]] [FOLDER]
# --sign Authenticode-signs every executable (before they go into the zips and the installers) and
# both installers with osslsigncode, with the certificate and key in CERT.pfx, whose password is
# read from the environment variable VLM_SIGN_PASSWORD (never an argument, which any user could
# read in the process list); --timestamp adds a countersignature from that RFC 3161 server, so
# the signature stays valid after the certificate expires. Without --sign nothing is signed.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
# shellcheck source=common.sh
source scripts/common.sh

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

build() { # preset (CMakePresets.json), which builds in build-PRESET
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" --target VLM3307Q_UART_config vlm3307q-uart vlm3307q-card-host zavel_ox952
}

version=""
# A build's programs and its host, each signed once, in a stage of their own.
programs() { # build, bits, stage
    local build=$1 bits=$2 stage=$3
    local built
    built=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    [ -z "$version" ] || [ "$version" = "$built" ] ||
        { echo "$0: build-win64 and build-win32 are builds of different versions" >&2; exit 1; }
    version=$built
    cp "$build/VLM3307Q_UART_config.exe" "$build/vlm3307q-uart.exe" \
        "$build/vlm3307q-card-host$bits.exe" "$stage/"
    local program
    for program in "$stage"/*.exe; do sign "$program"; done
}

package() { # build folder whose Product.wxi the installer takes, stage, suffix, the stage's files...
    local build=$1 stage=$2 suffix=$3
    shift 3
    sed 's/$/\r/' packaging/README-windows.txt >"$stage/README.txt"
    local zip="$out/VLM3307Q_UART_config-$version-$suffix.zip"
    rm -f "$zip"
    (cd "$stage" && zip -q -X "$zip" "$@" README.txt)
    echo "$zip"
    local msi="$out/vlm3307q-uart-config-$version-$suffix.msi"
    scripts/make-msi.sh "$build" "$stage" "$suffix" "$msi" >/dev/null
    sign "$msi"
    echo "$msi"
}

# The programs with the simulated DLL of the folder's bitness in their folder, where they look
# first.
try_out() { # build folder of the DLL, suffix, programs...
    local build=$1 suffix=$2
    shift 2
    local folder="$out/VLM3307Q_UART_config-$version-$suffix-simulated"
    rm -rf "$folder"
    mkdir -p "$folder/scenarios"
    cp "$@" "$build/simulated-card/ZAVEL_OX952.DLL" "$folder/"
    cp sim/scenarios/*.scenario "$folder/scenarios/"
    echo "$folder"
}

build win32
build win64
stages=$(mktemp -d)
on_exit rm -rf "$stages"
mkdir "$stages/win32" "$stages/win64"
programs build-win32 32 "$stages/win32"
programs build-win64 64 "$stages/win64"
# The 64-bit packages take the 32-bit host too, for a 32-bit DLL: the very file of the 32-bit ones.
cp "$stages/win32/vlm3307q-card-host32.exe" "$stages/win64/"
package build-win32 "$stages/win32" win32 VLM3307Q_UART_config.exe vlm3307q-uart.exe \
    vlm3307q-card-host32.exe
package build-win64 "$stages/win64" win64 VLM3307Q_UART_config.exe vlm3307q-uart.exe \
    vlm3307q-card-host64.exe vlm3307q-card-host32.exe
try_out build-win32 win32 "$stages/win32"/*.exe
try_out build-win64 win64 "$stages/win64"/*.exe
