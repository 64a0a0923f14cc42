#!/usr/bin/env bash
# Builds the benchmarks and prints the medians of nine repetitions as docs/performance.md's
# table: each card operation and discovery against their fixed waits, a 10 ms wait, one register
# read through the binding, the program's start through its card host and with the library
# in-process, each against a bare Qt window's and against each other, the peak memory of the
# program, its host and their sum, and `vlm3307q-uart read` against a bare console program's
# start. Exits non-zero when a benchmark fails or a ratio lies below 1.0. Arguments go to Google
# Benchmark (--benchmark_filter=BM_CliRead runs only the last).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=common.sh
source scripts/common.sh

scripts/setup-debian.sh bench
log=$(mktemp)
on_exit rm -f "$log"
cmake --preset bench >"$log" 2>&1 &&
    cmake --build --preset bench --target benchmarks >>"$log" 2>&1 || { cat "$log"; exit 1; }
build-bench/benchmarks "$@"
