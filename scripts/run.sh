#!/usr/bin/env bash
# Builds the program and starts it against the simulated card library.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target VLM3307Q_UART_config zavel_ox952
exec build/VLM3307Q_UART_config
