#!/usr/bin/env bash
# Fails for every Windows executable or DLL, given or inside a given zip, that the oldest Windows
# of its build would refuse to start: one importing a function that Windows does not export
# (windows-functions-xp.txt for 32-bit files, windows-functions-7.txt for 64-bit ones, made by
# windows_functions.sh), imported by ordinal, or whose header asks for a newer operating system or
# subsystem than that Windows (5.1, 6.1). The 32-bit host in the 64-bit zip is the 32-bit build's,
# so the 32-bit minimum holds for it.
#   check_imports.sh FILE.zip|FILE.exe|FILE.dll...
set -euo pipefail
# shellcheck source=../../scripts/common.sh
source "$(dirname "$0")/../../scripts/common.sh"
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || { echo "usage: $0 FILE.zip|FILE.exe|FILE.dll..." >&2; exit 2; }

work=$(mktemp -d)
on_exit rm -rf "$work"

check_file() { # file, name to report
    local file=$1 name=$2 format objdump list windows version failed_before=$failed
    format=$(x86_64-w64-mingw32-objdump -f "$file" 2>/dev/null | sed -n 's/.*file format //p')
    case $format in
    pei-i386) objdump=i686-w64-mingw32-objdump list=$here/windows-functions-xp.txt windows="Windows XP SP3" version=5.1 ;;
    pei-x86-64) objdump=x86_64-w64-mingw32-objdump list=$here/windows-functions-7.txt windows="Windows 7 SP1" version=6.1 ;;
    *) result 1 "$name is no Windows executable (${format:-unreadable})"; return ;;
    esac
    local headers
    headers=$("$objdump" -p "$file")
    local field major minor
    for field in OSystem Subsystem; do
        major=$(sed -n "s/^Major${field}Version[[:space:]]*//p" <<<"$headers")
        minor=$(sed -n "s/^Minor${field}Version[[:space:]]*//p" <<<"$headers")
        # Versions compare as major, then minor: 5.1 is newer than 5.0, 6.0 than 5.2.
        if [ -z "$major" ] || [ -z "$minor" ] ||
            [ $((major * 1000 + minor)) -gt $((${version%.*} * 1000 + ${version#*.})) ]; then
            result 1 "$name asks for $field version $major.$minor; $windows has $version"
        fi
    done
    # "dll function" for every function imported by name; "dll #ordinal" for one by ordinal.
    awk '/^\tDLL Name: / { dll = tolower($3); next }
         /^$/ { dll = "" }
         dll != "" && /^\t[0-9a-f]+\t/ {
             if (NF >= 3 && $3 != "<none>") print dll, $3; else print dll, "#" $2 }' \
        <<<"$headers" | LC_ALL=C sort -u >"$work/imports"
    [ -s "$work/imports" ] || result 1 "$name: no imports read (objdump's format changed?)"
    local missing
    missing=$(grep -v '^#' "$list" | LC_ALL=C sort -u | LC_ALL=C comm -23 "$work/imports" -)
    [ -z "$missing" ] ||
        result 1 "$name imports what $windows lacks: $(tr '\n' ',' <<<"$missing" | sed 's/,$//; s/,/, /g')"
    pass_unless_failed "$failed_before" "$name imports only what $windows exports, and asks for no newer Windows"
}

for given in "$@"; do
    [ -f "$given" ] || { result 1 "$given is missing"; continue; }
    case ${given,,} in
    *.zip)
        folder=$work/$(basename "$given")
        mkdir -p "$folder"
        unzip -q -o "$given" -d "$folder"
        found=0
        while IFS= read -r -d '' file; do
            found=1
            check_file "$file" "$(basename "$given")'s ${file#"$folder"/}"
        done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | sort -z)
        [ $found = 1 ] || result 1 "$given holds no executable"
        ;;
    *) check_file "$given" "$given" ;;
    esac
done
finish "import check"
