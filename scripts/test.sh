#!/usr/bin/env bash
# Builds everything and runs every test: the suite, the same suite under AddressSanitizer,
# UndefinedBehaviorSanitizer and LeakSanitizer, a bounded run of each fuzz target, and the Windows
# card binding cross-built and run under Wine, and the Windows program (both builds, its tests under
# wine64, the zips), and then the 32-bit builds' tests under 32-bit Wine and qemu-i386.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh test

echo "== tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVLM_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure

echo "== tests under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DVLM_SANITIZE=ON >/dev/null
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure

echo "== fuzzing"
scripts/fuzz.sh 200000

echo "== Windows card binding under Wine"
scripts/windows-tests.sh

echo "== Windows program under Wine"
scripts/windows-window-tests.sh

echo "== 32-bit Windows builds under 32-bit Wine"
scripts/windows-32bit-tests.sh
