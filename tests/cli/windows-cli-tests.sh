#!/usr/bin/env bash
# The Windows command line's tests under a Windows runner: the process tests (tst_cli_process.exe),
# its output in a console set to code page 852, the documented batch file and the deployment
# script, against the build's simulated ZAVEL_OX952.DLL.
#   windows-cli-tests.sh WINE BUILD OTHER_BITNESS_DLL
# WINE runs a Windows program (wine64 for a 64-bit build); BUILD holds vlm3307q-uart.exe,
# tst_cli_process.exe and simulated-card/; OTHER_BITNESS_DLL is the simulated DLL of the other
# bitness. WINEPREFIX is taken as set, or made in BUILD. Exits non-zero when a test fails.
set -euo pipefail
# shellcheck source=../../scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
wine=$1
build=$(cd "$2" && pwd)
other_bitness_dll=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
unset ZAVEL_OX952_SIM_SCENARIO ZAVEL_OX952_SIM_STATE ZAVEL_OX952_SIM_TRACE

# As on a Czech PC: Wine takes its OEM code page from the locale (852 here), which the program
# writes a file or pipe in when it has no console, as here.
VLM_OTHER_BITNESS_DLL=$(windows_path "$other_bitness_dll")
export VLM_OTHER_BITNESS_DLL
# shellcheck disable=SC2317 # run by check
process_tests() {
    (cd "$build" && LC_ALL=cs_CZ.UTF-8 "$wine" ./tst_cli_process.exe 2>&1 | tr -d '\r' |
        grep -v "^\[doctest\] \(doctest version\|run with\)")
}
check "the command line as a process" indented process_tests
check "in a console with code page 852" indented bash "$here/windows-console.sh" "$wine" "$build"
batch_doc=$root/docs/command-line.md
check "the documented batch file" indented bash "$here/batch-file.sh" "$wine" "$build" "$batch_doc"
host=$(cd "$build" && ls vlm3307q-card-host*.exe | head -n1)
check "a deployment's script" indented bash "$here/deployment.sh" "$build/vlm3307q-uart.exe" \
    "$build/simulated-card/ZAVEL_OX952.DLL" "$build/$host" "$wine"
finish
