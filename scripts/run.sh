#!/usr/bin/env bash
# Builds the program and starts it against the simulated card library, passing on its arguments.
# Its own build folder, so it and scripts/test.sh never rebuild each other's work.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh run
cmake --preset run >/dev/null
cmake --build --preset run --target VLM3307Q_UART_config zavel_ox952
exec build-run/VLM3307Q_UART_config "$@"
