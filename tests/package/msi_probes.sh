# shellcheck shell=bash disable=SC2154 # wine, product and folder_windows are the caller's
# What a Windows installer left in a Wine prefix, as the installers' tests read it; sourced after
# setting wine (the Wine loader), product (the product's name) and WINEPREFIX.
#   windows COMMAND...       a Windows program's output, without carriage returns
#   expand %VARIABLE%        the variable as this Windows sets it
#   unix_path PATH           the Windows path as a path here
#   msiexec ARGUMENTS...     runs the installer; prints its exit status (Wine's status is Windows'
#                            modulo 256: 1603 is 67)
#   system_path, path_entries             the system PATH, and its entries one a line
#   entries, entry_value ENTRY NAME       the product's Programs and Features entries
#   start_menus                           finds the Start menus; then shortcuts lists the product's
#   shortcut_target LINK                  the installed program (in folder_windows) LINK starts
#   registry_traces CODE...               the registry's lines naming the product or those codes
#   upgrade_code_registered CODE          whether an installed product has that upgrade code

windows() { timeout -k 10 300 "$wine" "$@" 2>/dev/null | tr -d '\r'; }
expand() { windows cmd /c echo "$1"; }
unix_path() { windows winepath -u "$1"; }
msiexec() { # arguments; prints the exit status
    local status=0
    # Whatever the last install left running in the prefix (its installer service) ends first, so
    # that no install waits on another's.
    timeout -k 10 120 "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
    timeout -k 10 600 "$wine" msiexec "$@" >/dev/null 2>&1 || status=$?
    echo "$status"
}
environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
system_path() { windows reg query "$environment_key" /v PATH | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'; }
# PATH's entries, one a line. Wine's installer (8.0) takes out an appended entry but leaves its
# separator, an empty entry that names no folder; Windows takes out both.
path_entries() { system_path | tr ';' '\n' | sed '/^$/d'; }
# The Programs and Features entries named as the product, in both registry views (a 32-bit
# package's is in the 32-bit view of 64-bit Windows): "key|view|DisplayVersion".
entries_in_views() {
    local view
    for view in 64 32; do
        windows reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:$view |
            awk -v product="$product" -v view=$view '
                /^HKEY_/ { key = $0; name = ""; version = "" }
                /^ +DisplayName +REG_SZ/ { sub(/^ +DisplayName +REG_SZ +/, ""); name = $0 }
                /^ +DisplayVersion +REG_SZ/ { sub(/^ +DisplayVersion +REG_SZ +/, ""); version = $0 }
                /^$/ && key != "" { if (name == product) print key "|" view "|" version; key = "" }
                END { if (key != "" && name == product) print key "|" view "|" version }' || true
    done
}
# A 32-bit Windows has one view: both list the same key once.
entries() { entries_in_views | sort -t '|' -k1,1 -u; }
entry_value() { # key|view|..., value name
    local key=${1%%|*} view=${1#*|}
    windows reg query "$key" /v "$2" /reg:"${view%%|*}" | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
product_code() { echo "${1##*\\}"; } # the last part of a Programs and Features key

# Windows puts a per-machine package's shortcut into all users' Start menu; Wine's installer
# (as of 8.0) into the installing user's. Either is the Start menu; there must be exactly one.
start_menus() {
    shortcut_folders=("$(unix_path "$(expand '%ProgramData%')\\Microsoft\\Windows\\Start Menu\\Programs")"
        "$(unix_path "$(expand '%APPDATA%')\\Microsoft\\Windows\\Start Menu\\Programs")")
}
shortcuts() { ls "${shortcut_folders[@]/%//$product.lnk}" 2>/dev/null || true; }
# The program a shortcut starts, as its link information names it, when that is the installed one.
# (Its other bytes hold the times of the folders on the way, which Wine's installer records anew
# when it writes the shortcut again on a second install.)
shortcut_target() { tr -c '[:print:]' '\n' <"$1" | grep -x -F "$folder_windows\VLM3307Q_UART_config.exe" || true; }

# A product or upgrade code as the installer's registry keys hold it: each of the first three
# groups reversed, then each byte's two digits swapped.
reversed() { local i out=""; for ((i = ${#1} - 1; i >= 0; i--)); do out+=${1:i:1}; done; echo "$out"; }
packed_code() { # {code}
    local code=${1//[\{\}-]/} packed i
    packed=$(reversed "${code:0:8}")$(reversed "${code:8:4}")$(reversed "${code:12:4}")
    for ((i = 16; i < 32; i += 2)); do packed+=${code:i+1:1}${code:i:1}; done
    echo "$packed"
}
# The lines of the registry's own files, once Wine has written them out, that name the product,
# its files or one of the product codes given, plain or packed.
registry_traces() { # product codes...
    "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
    local patterns=(-e "$product" -e vlm3307q-uart.exe -e VLM3307Q_UART_config.exe
        -e vlm3307q-card-host64.exe -e vlm3307q-card-host32.exe) code
    for code in "$@"; do
        code=${code//[\{\}-]/}
        patterns+=(-e "$code" -e "$(packed_code "$code")")
    done
    cat "$WINEPREFIX"/system.reg "$WINEPREFIX"/user.reg | grep -i -F "${patterns[@]}" || true
}
# An installed product's upgrade code is a key of its own under the installer's UpgradeCodes.
upgrade_code_registered() { # {code}
    windows reg query "HKLM\\Software\\Classes\\Installer\\UpgradeCodes\\$(packed_code "$1")" | grep -q '^HKEY_'
}
