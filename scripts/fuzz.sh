#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each from its seed corpus for a bounded number of
# runs (default 200000). New inputs go to a scratch copy, never into the committed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200000}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

for target in ident_text routing; do
    scratch=$(mktemp -d)
    cp fuzz/corpus/$target/* "$scratch"/
    echo "fuzz_$target: $runs runs"
    build-fuzz/fuzz_$target -runs="$runs" -max_total_time=60 "$scratch" 2>&1 | tail -n 1
    rm -rf "$scratch"
done
