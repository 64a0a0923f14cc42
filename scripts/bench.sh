#!/usr/bin/env bash
# Builds the benchmarks and prints the medians of nine repetitions: each card operation against
# its fixed waits, discovery by number of cards, one register access through the binding, a
# 10 ms wait, and the whole program start with its peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench --target bench_operations startup_probe zavel_ox952 >/dev/null
QT_QPA_PLATFORM=offscreen build-bench/bench_operations --benchmark_repetitions=9 \
    --benchmark_report_aggregates_only=true 2>/dev/null |
    grep -E '^(Benchmark|-+$)|_median' | sed -e 's/_median//' -e 's|/manual_time||' -e 's|/iterations:9||'
