#!/usr/bin/env bash
# The optional Authenticode signature of scripts/package-windows.sh --sign: with a throwaway
# certificate authority and code-signing certificate made here with openssl, every program in both
# zips (their card hosts too) and both installers carry a signature that osslsigncode
# verifies against that authority, and one byte changed in any of them afterwards makes the
# verification fail. Without --sign nothing is signed, and --sign without the password's variable
# stops before building anything.
#   msi_signing.sh UNSIGNED_FOLDER
# UNSIGNED_FOLDER holds the zips and installers made without --sign. Exits non-zero when a check
# fails. The timestamp server (--timestamp) is not tested: there is no network.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../../scripts/common.sh
source scripts/common.sh
unsigned=$1

work=$(mktemp -d)
on_exit rm -rf "$work"
verify() { timeout 120 osslsigncode verify -CAfile "$work/ca.pem" -in "$1" >"$work/verify.log" 2>&1; }
# The zips' programs and the installers of a folder, the programs unpacked into FOLDER/unpacked.
signables() { # folder
    local zip
    for zip in "$1"/VLM3307Q_UART_config-*-win32.zip "$1"/VLM3307Q_UART_config-*-win64.zip; do
        local into
        into=$1/unpacked/$(basename "$zip" .zip)
        mkdir -p "$into"
        unzip -q -o "$zip" '*.exe' -d "$into"
        ls "$into"/*.exe
    done
    ls "$1"/vlm3307q-uart-config-*-win32.msi "$1"/vlm3307q-uart-config-*-win64.msi
}

# A certificate authority of the test's own and a code-signing certificate it issued.
password="throwaway $RANDOM$RANDOM"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 \
    -subj "/CN=Test signing authority" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$work/signer.key" -out "$work/signer.csr" \
    -subj "/CN=Test code signer" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$work/signer.ext"
openssl x509 -req -in "$work/signer.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -days 2 -extfile "$work/signer.ext" -out "$work/signer.pem" 2>/dev/null
VLM_SIGN_PASSWORD=$password openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" -certfile "$work/ca.pem" \
    -passout env:VLM_SIGN_PASSWORD -out "$work/signer.pfx" 2>/dev/null

status=0
for file in $(signables "$unsigned"); do
    ! verify "$file" || { echo "  $(basename "$file") verifies unsigned"; status=1; }
done
result $status "without --sign, no program and no installer carries a signature"

status=0
(unset VLM_SIGN_PASSWORD; scripts/package-windows.sh --sign "$work/signer.pfx" "$work/refused" >"$work/refused.log" 2>&1) && status=1
grep -q VLM_SIGN_PASSWORD "$work/refused.log" || status=1
[ ! -e "$work/refused" ] || [ -z "$(ls "$work/refused")" ] || status=1
result $status "--sign without VLM_SIGN_PASSWORD stops, names the variable and makes nothing: $(head -n 1 "$work/refused.log")"

VLM_SIGN_PASSWORD=$password scripts/package-windows.sh --sign "$work/signer.pfx" "$work/signed" >"$work/signed.log" 2>&1 ||
    { cat "$work/signed.log"; cannot "package-windows.sh --sign"; }
mapfile -t files < <(signables "$work/signed")
# Both zips' programs, their hosts among them (the 64-bit zip holds both), and both installers.
[ ${#files[@]} -eq 9 ] || result 1 "nine files to verify, found ${#files[@]}"
for file in "${files[@]}"; do
    name=$(basename "$(dirname "$file")")/$(basename "$file")
    [[ $file != *.msi ]] || name=$(basename "$file")
    check "$name: osslsigncode verifies its signature by the test's authority" verify "$file"
    # One byte in the middle, inside the program's code or the installer's cabinet, changed.
    changed=$work/changed-$(basename "$file")
    cp "$file" "$changed"
    offset=$(($(stat -c %s "$changed") / 2))
    byte=$(od -An -tu1 -j "$offset" -N1 "$changed" | tr -d ' ')
    printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$changed" bs=1 seek="$offset" conv=notrunc status=none
    cmp -s "$file" "$changed" && result 1 "$name: the byte did not change"
    status=0
    ! verify "$changed" || status=1
    result $status "$name: with byte $offset changed, the verification fails"
done

finish
