#!/usr/bin/env bash
# The Windows command line's tests under a Windows runner: the process tests (tst_cli_process.exe),
# its output in a console set to code page 852, the documented batch file and the deployment
# script, against the build's simulated ZAVEL_OX952.DLL.
#   windows-cli-tests.sh WINE BUILD OTHER_BITNESS_DLL
# WINE runs a Windows program (wine64 for a 64-bit build); BUILD holds vlm3307q-uart.exe,
# tst_cli_process.exe and simulated-card/; OTHER_BITNESS_DLL is the simulated DLL of the other
# bitness. WINEPREFIX is taken as set, or made in BUILD. Exits non-zero when a test fails.
set -euo pipefail
wine=$1
build=$(cd "$2" && pwd)
other_bitness_dll=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
unset ZAVEL_OX952_SIM_SCENARIO ZAVEL_OX952_SIM_STATE ZAVEL_OX952_SIM_TRACE

status=0
echo "-- the command line as a process"
# As on a Czech PC: Wine takes its OEM code page from the locale (852 here), which the program
# writes a file or pipe in when it has no console, as here.
VLM_OTHER_BITNESS_DLL=$("$wine" winepath -w "$other_bitness_dll" 2>/dev/null | tr -d '\r')
export VLM_OTHER_BITNESS_DLL
(cd "$build" && LC_ALL=cs_CZ.UTF-8 "$wine" ./tst_cli_process.exe 2>&1 | tr -d '\r' |
    grep -v "^\[doctest\] \(doctest version\|run with\)") || status=1
echo "-- in a console with code page 852"
bash "$here/windows-console.sh" "$wine" "$build" || status=1
echo "-- the documented batch file"
batch_doc=$root/docs/command-line.md
bash "$here/batch-file.sh" "$wine" "$build" "$batch_doc" || status=1
echo "-- a deployment's script"
host=$(cd "$build" && ls vlm3307q-card-host*.exe | head -n1)
bash "$here/deployment.sh" "$build/vlm3307q-uart.exe" "$build/simulated-card/ZAVEL_OX952.DLL" \
    "$build/$host" "$wine" || status=1
exit $status
