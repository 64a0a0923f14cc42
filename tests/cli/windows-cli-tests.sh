#!/usr/bin/env bash
# The Windows command line's tests under a Windows runner: the process tests (tst_cli_process.exe)
# and the deployment script, against the build's simulated ZAVEL_OX952.DLL.
#   windows-cli-tests.sh WINE BUILD
# WINE runs a Windows program (wine64 for a 64-bit build); BUILD holds vlm3307q-uart.exe,
# tst_cli_process.exe and simulated-card/. WINEPREFIX is taken as set, or made in BUILD.
# Exits non-zero when a test fails.
set -euo pipefail
wine=$1
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix} WINEDEBUG=${WINEDEBUG:--all}
unset ZAVEL_OX952_SIM_SCENARIO ZAVEL_OX952_SIM_STATE ZAVEL_OX952_SIM_TRACE

status=0
echo "-- the command line as a process"
(cd "$build" && "$wine" ./tst_cli_process.exe 2>&1 | tr -d '\r' |
    grep -v "^\[doctest\] \(doctest version\|run with\)") || status=1
echo "-- a deployment's script"
bash "$here/deployment.sh" "$build/vlm3307q-uart.exe" "$build/simulated-card/ZAVEL_OX952.DLL" \
    "$wine" || status=1
exit $status
