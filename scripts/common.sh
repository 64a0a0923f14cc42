# shellcheck shell=bash
# What the test scripts share, sourced by each of them (and by scripts/wine-steps.sh):
#   result STATUS WHAT       counts a check by its exit status: "PASS: WHAT" or "FAIL: WHAT",
#                            then "(N s)" where 2 s or more passed since the line before
#                            that counted one, so that a run's log shows where its time goes
#   check WHAT COMMAND...    runs COMMAND and counts it as result does
#   indented COMMAND...      runs COMMAND, its output indented under the line that counts it
#   pass_unless_failed N WHAT
#                            "PASS: WHAT" when no check failed since failed was N: for a check
#                            whose every problem failed as a check of its own
#   skipped WHAT WHY         says "SKIPPED: WHAT: WHY"; counted as neither
#   finish [NAME]            prints "NAME: N passed, N failed" (NAME is script_name unless given)
#                            and exits, non-zero when a check failed
#   cannot WHAT              a failed check that stops the script: counted, then finish
#   skip_or_fail VARIABLE WHAT WHY
#                            what cannot run here is skipped, unless VARIABLE is 1 (CI sets it):
#                            then it is a failure that stops the script
#   on_exit COMMAND [ARG...] runs COMMAND with its arguments when the script exits, the last
#                            registered first; any number of them, none replacing another
#   windows_path PATH        PATH as a Windows program under Wine sees it; the caller sets wine
#                            (the Wine loader the program runs under)
# The lines of a step's own checks are indented by the caller (sed 's/^/  /'), under the line
# that counts the step. scripts/test.sh repeats a failed stage's "FAIL:" and "SKIPPED:" lines at
# the end of a run.

# Sourced once: a second source (through scripts/wine-steps.sh) keeps the counts and actions.
[ -z "${common_sourced:-}" ] || return 0
common_sourced=1
passed=0
failed=0
script_name=$(basename "$0" .sh)

counted_at=$SECONDS
result() { # exit status, what was checked
    local took=""
    [ $((SECONDS - counted_at)) -lt 2 ] || took=" ($((SECONDS - counted_at)) s)"
    counted_at=$SECONDS
    if [ "$1" -eq 0 ]; then
        passed=$((passed + 1))
        echo "PASS: $2$took"
    else
        failed=$((failed + 1))
        echo "FAIL: $2$took"
    fi
}

check() { # what, command...
    local what=$1 status=0
    shift
    "$@" || status=$?
    result "$status" "$what"
}

pass_unless_failed() { # failures counted before, what passes
    [ "$failed" -ne "$1" ] || result 0 "$2"
}

indented() { # command...
    "$@" 2>&1 | sed 's/^/  /'
    return "${PIPESTATUS[0]}"
}

skipped() { # what, why
    echo "SKIPPED: $1: $2"
}

finish() { # name (script_name unless given)
    echo "${1:-$script_name}: $passed passed, $failed failed"
    [ "$failed" -eq 0 ] && exit 0
    exit 1
}

cannot() { # what is missing or went wrong
    result 1 "$*"
    finish "$script_name"
}

skip_or_fail() { # variable that forbids the skip, what, why
    [ "${!1:-}" != 1 ] || cannot "$2: $3 ($1=1: this may not be skipped here)"
    skipped "$2" "$3"
}

# Each action is kept quoted as it was given, and run by eval at exit. A failing action neither
# stops the others nor changes the script's exit status.
exit_actions=()
on_exit() { # command, arguments...
    exit_actions=("$(printf '%q ' "$@")" "${exit_actions[@]}")
    trap run_exit_actions EXIT
}
run_exit_actions() {
    local action
    for action in "${exit_actions[@]}"; do
        eval "$action" || true
    done
}

# Wine may take minutes to start its server on a loaded machine, more under an emulator.
# shellcheck disable=SC2154 # wine is the caller's
windows_path() { # path
    timeout -k 10 300 "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'
}
