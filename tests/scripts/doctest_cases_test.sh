#!/usr/bin/env bash
# scripts/doctest-cases.sh, which the Windows steps run their doctest cases by name through, tried
# with a doctest program of this build: a name that matches no case fails, whatever doctest's own
# exit status, and any other outcome passes through unchanged.
#   doctest_cases_test.sh DOCTEST_PROGRAM
set -euo pipefail
program=$1
# shellcheck source=../../scripts/common.sh
source "$(dirname "$0")/../../scripts/common.sh"
# shellcheck source=../../scripts/doctest-cases.sh
source "$(dirname "$0")/../../scripts/doctest-cases.sh"

expect() { # what, expected status, command...
    local what=$1 expected=$2 status=0 output
    shift 2
    output=$("$@" 2>&1) || status=$?
    if [ "$status" -eq "$expected" ]; then
        result 0 "$what (exit $status)"
    else
        result 1 "$what: exit $status, expected $expected"
        sed 's/^/  /' <<<"$output"
    fi
}
# Prints lines as a program under Wine does, each ending in a carriage return.
# shellcheck disable=SC2317 # run by expect
windows_lines() { printf '%s\r\n' "$@"; }

existing="--test-case=a library lacking a function is released again"
missing="--test-case=no such test at all*"

# doctest itself passes on nothing, which is why the helper exists.
expect "doctest alone exits 0 when the name matches no case" 0 "$program" "$missing"
expect "a case that exists runs" 0 doctest_cases "$program" "$existing"
expect "a name that matches no case fails" 1 doctest_cases "$program" "$missing"
expect "a source file that matches none fails" 1 doctest_cases "$program" "--source-file=*no_such_file.cpp"
expect "one name among several that matches a case runs it" 0 doctest_cases "$program" \
    "--test-case=no such test at all*,a library lacking a function*"
expect "a failing run keeps its exit status" 3 doctest_cases bash -c 'echo "[doctest] test cases: 1 | 0 passed | 1 failed |"; exit 3'
expect "a run stopped by timeout keeps 124" 124 doctest_cases timeout 1 sleep 5
expect "a run that passed with no summary line fails" 1 doctest_cases true
expect "Wine's line ends: no case run fails" 1 doctest_cases windows_lines \
    "[doctest] test cases: 0 | 0 passed | 0 failed | 41 skipped" "[doctest] Status: SUCCESS!"
expect "Wine's line ends: a case run passes" 0 doctest_cases windows_lines \
    "[doctest] test cases: 1 | 1 passed | 0 failed | 40 skipped" "[doctest] Status: SUCCESS!"

# Which arguments select cases by name; those that exclude or unskip do not.
for arguments in "--test-case=x" "-tc=x" "--source-file=*x.cpp" "-sf=x" "--test-suite=x" "-ts=x" \
    "--no-skip --test-case=x"; do
    # shellcheck disable=SC2086
    expect "selects cases: $arguments" 0 doctest_selects_cases $arguments
done
for arguments in "--test-case-exclude=x" "--source-file-exclude=x" "--no-skip" ""; do
    # shellcheck disable=SC2086
    expect "selects no case: $arguments" 1 doctest_selects_cases $arguments
done

# What the step shows: the run's own output, then the reason on standard error.
reason=$(doctest_cases "$program" "$missing" 2>&1 >/dev/null) || true
[ "$reason" = "FAIL: no test case ran; the names matched none: $program $missing" ] && status=0 || status=1
result "$status" "the reason given names the program and its arguments: $reason"
finish
