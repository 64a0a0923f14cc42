# shellcheck shell=bash
# A doctest program told to run cases by name (--test-case=, --source-file=, --test-suite= and
# their short forms) exits 0 when the name matches no case, so a renamed case would turn its step
# into a pass on nothing. Sourced by scripts/wine-steps.sh; tests/scripts/doctest_cases_test.sh
# tests it.

# True when the arguments select doctest cases by name; excluding ones does not count.
doctest_selects_cases() { # arguments...
    local argument
    for argument; do
        case $argument in
        --test-case=* | -tc=* | --source-file=* | -sf=* | --test-suite=* | -ts=*) return 0 ;;
        esac
    done
    return 1
}

# Runs a command that runs a doctest program (through timeout or Wine as well), its standard
# output passed on, and fails when it passed without running a case: doctest's summary line
# "test cases: N | ..." must say N is more than 0. Any other exit status is passed on unchanged.
doctest_cases() { # command, arguments...
    local output status ran
    output=$(mktemp)
    # Either way the program's own status, whatever set -e and pipefail say.
    if "$@" | tee "$output"; then status=${PIPESTATUS[0]}; else status=${PIPESTATUS[0]}; fi
    ran=$(tr -d '\r' <"$output" | sed 's/\x1b\[[0-9;]*m//g' |
        sed -n 's/^\[doctest\] test cases: *\([0-9]\+\) *|.*/\1/p' | tail -n 1)
    rm -f "$output"
    if [ "$status" -eq 0 ] && [ -z "$ran" ]; then
        echo "FAIL: no doctest summary line from: $*" >&2
        return 1
    fi
    if [ "$status" -eq 0 ] && [ "$ran" -eq 0 ]; then
        echo "FAIL: no test case ran; the names matched none: $*" >&2
        return 1
    fi
    return "$status"
}
