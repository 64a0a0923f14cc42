#!/usr/bin/env bash
# Builds everything and runs every test: first the documents' links and paths, then the suite
# (GCC), the same suite built with clang under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, a bounded run of each fuzz target, the Windows card binding cross-built and run
# under Wine, the Windows program (both builds, its tests under wine64, the zips and installers),
# the 32-bit builds' tests under 32-bit Wine and qemu-i386, on 64-bit Windows (WOW64) and on
# 32-bit Windows, and last, on Debian 12, setup and the suite (GCC and clang) in a Debian 13 root
# tree. A machine that cannot run 32-bit Windows code says "SKIPPED:" and why in that stage, and
# the rest still counts (.ci/run makes it fail); so do the tests that need an X server where none
# starts (VLM_REQUIRE_X_SERVER=1, which .ci/run sets, makes them fail).
set -euo pipefail
cd "$(dirname "$0")/.."

# First, as it needs no build: a renamed file breaks the run, not the reader.
echo "== documents: every link and repository path in README.md and docs/*.md exists"
timeout 120 scripts/check-docs.sh
timeout 300 tests/docs/check_docs_test.sh

scripts/setup-debian.sh test

echo "== tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVLM_WERROR=ON >/dev/null
cmake --build build
# Two tests at a time, one a core; tests that share something or time their waits say so in their
# CMakeLists.txt (RESOURCE_LOCK, RUN_SERIAL).
ctest --test-dir build --output-on-failure -j2

echo "== tests built with clang, under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
# The other compiler, with warnings as errors as well, so that neither compiler's leniency creeps
# in; a folder configured with another compiler is started afresh.
if [ -f build-sanitize/CMakeCache.txt ] &&
    ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' build-sanitize/CMakeCache.txt; then
    rm -rf build-sanitize
fi
CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
    -DVLM_SANITIZE=ON -DVLM_WERROR=ON >/dev/null
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure -j2

echo "== fuzzing"
scripts/fuzz.sh 200000

echo "== Windows card binding under Wine"
scripts/windows-tests.sh

echo "== Windows program under Wine"
scripts/windows-window-tests.sh

echo "== 32-bit Windows builds under Wine: on 64-bit Windows (WOW64) and on 32-bit Windows"
scripts/windows-32bit-tests.sh

echo "== Debian 13: setup and the suite in a Debian 13 root tree"
scripts/debian13-tests.sh
