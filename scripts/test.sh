#!/usr/bin/env bash
# Builds everything and runs every test: first the documents' links and paths, then the suite
# (GCC), the same suite built with clang under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, a bounded run of each fuzz target, the Windows card binding cross-built and run
# under Wine, the Windows program (both builds, its tests under wine64, the zips and installers),
# the 32-bit builds' tests under 32-bit Wine and qemu-i386, on 64-bit Windows (WOW64) and on
# 32-bit Windows, and last, on Debian 12, setup and the suite (GCC and clang) in a Debian 13 root
# tree. A machine that cannot run 32-bit Windows code says "SKIPPED:" and why in that stage, and
# the rest still counts (.ci/run makes it fail); so do the tests that need an X server where none
# starts (VLM_REQUIRE_X_SERVER=1, which .ci/run sets, makes them fail). A failed stage does not
# stop the ones after it; the run ends with what failed and each stage's time.
set -euo pipefail
cd "$(dirname "$0")/.."

# First, as it needs no build: a renamed file breaks the run, not the reader.
echo "== documents: every link and repository path in README.md and docs/*.md exists"
timeout 120 scripts/check-docs.sh
timeout 300 tests/docs/check_docs_test.sh

scripts/setup-debian.sh test

# Each stage's output is kept, so that a failed one's failures are printed again at the end, where
# a reader of a long log looks; a failed stage does not stop the ones after it.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
stages=()
stage() { # title, command...
    local title=$1 started status
    shift
    echo "== $title"
    started=$(date +%s)
    set +e
    (set -e; "$@") 2>&1 | tee "$logs/${#stages[@]}.log"
    status=${PIPESTATUS[0]}
    set -e
    stages+=("$status $(($(date +%s) - started)) $title")
}

# shellcheck disable=SC2317 # called by stage
linux_suite() {
    # The builds are named in CMakePresets.json. Two tests at a time, one a core; tests that share
    # something or time their waits say so in their CMakeLists.txt (RESOURCE_LOCK, RUN_SERIAL).
    cmake --preset tests >/dev/null
    cmake --build --preset tests
    ctest --preset tests
}

# shellcheck disable=SC2317 # called by stage
sanitized_suite() {
    # The other compiler, with warnings as errors as well, so that neither compiler's leniency
    # creeps in; a folder configured with another compiler is started afresh.
    if [ -f build-sanitize/CMakeCache.txt ] &&
        ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' build-sanitize/CMakeCache.txt; then
        rm -rf build-sanitize
    fi
    cmake --preset sanitize >/dev/null
    cmake --build --preset sanitize
    ctest --preset sanitize
}

stage "tests" linux_suite
stage "tests built with clang, under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer" \
    sanitized_suite
stage "fuzzing" scripts/fuzz.sh 200000
stage "Windows card binding under Wine" scripts/windows-tests.sh
stage "Windows program under Wine" scripts/windows-window-tests.sh
stage "32-bit Windows builds under Wine: on 64-bit Windows (WOW64) and on 32-bit Windows" \
    scripts/windows-32bit-tests.sh
stage "Debian 13: setup and the suite in a Debian 13 root tree" scripts/debian13-tests.sh

# What failed first, then each stage's status and time last, where a log's reader looks.
failed=0
for i in "${!stages[@]}"; do
    read -r status _ title <<<"${stages[$i]}"
    [ "$status" -ne 0 ] || continue
    failed=1
    echo "== what failed in: $title"
    # doctest's and the scripts' failures, ctest's list, a step stopped by its timeout, a skipped
    # stage and a build's errors, each with the lines just after it.
    grep -E -A3 'ERROR:|FAIL:|FAILED|Failed|stopped after|SKIPPED:|error:|^ninja: build stopped' \
        "$logs/$i.log" | head -n 40 || tail -n 20 "$logs/$i.log"
done
echo "== summary"
for i in "${!stages[@]}"; do
    read -r status seconds title <<<"${stages[$i]}"
    printf '%s %3d min %02d s  %s\n' "$([ "$status" -eq 0 ] && echo "passed" || echo "FAILED")" \
        $((seconds / 60)) $((seconds % 60)) "$title"
done
exit $failed
