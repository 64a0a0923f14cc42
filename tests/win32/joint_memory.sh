#!/usr/bin/env bash
# The memory the program and its card host hold together under Wine, against a bare window with
# the same controls: the distinct physical pages resident in the processes once the window is
# shown (bench/JointResident.h). Their working sets added count every page of Wine's own DLLs
# twice, which is most of a small Wine process; this counts each page once. Prints the medians
# and the ratio, and fails when the ratio is above the one allowed.
#   joint_memory.sh WINE JOINT_RESIDENT RUNS MAX_RATIO FOLDER PROGRAM CAPTION BARE BARE_CAPTION
# WINE runs a Windows program; JOINT_RESIDENT is the Linux tool built from bench/; FOLDER holds
# PROGRAM (with its card host and library beside it) and BARE. Needs DISPLAY, xdotool, and the
# page frames /proc shows only to root.
set -euo pipefail
wine=$1 joint_resident=$2 runs=$3 max_ratio=$4 folder=$5
program=$6 caption=$7 bare=$8 bare_caption=$9

# Kilobytes resident in the window's process and in the processes of `children` it started from
# the folder, once its window is shown and has settled.
resident_once_shown() { # exe, caption, child executables...
    local exe=$1 title=$2 pid window kb=""
    shift 2
    (cd "$folder" && exec "$wine" "./$exe" >/dev/null 2>&1) &
    # Wine execs its loader in the process it was started as, so this is the program's own.
    pid=$!
    local pids=("$pid") pattern
    # shellcheck disable=SC2001 # a set of characters, each escaped as it is
    pattern=$(sed 's/[].()[]/\\&/g' <<<"$title")
    if window=$(timeout 60 xdotool search --sync --name "^$pattern\$" | head -n1) && [ -n "$window" ]; then
        # Discovery's calls and the first paint are done well within this.
        sleep 2
        local child
        for child in "$@"; do
            mapfile -t -O "${#pids[@]}" pids < <(pgrep -f "^[A-Z]:.*$(basename "$folder").*$child")
        done
        if [ "${#pids[@]}" -eq $((1 + $#)) ]; then
            kb=$("$joint_resident" "${pids[@]}") || kb=""
        else
            echo "$exe: not each of its processes found (${pids[*]})" >&2
        fi
    else
        echo "no window \"$title\" within 60 s" >&2
    fi
    kill "${pids[@]}" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -n "$kb" ] && echo "$kb"
}

# As timing/Median.h takes it: of an even count the upper middle value, always one measured.
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'; }

program_kb=() bare_kb=()
for _ in $(seq "$runs"); do
    program_kb+=("$(resident_once_shown "$program" "$caption" vlm3307q-card-host)")
    bare_kb+=("$(resident_once_shown "$bare" "$bare_caption")")
done
program_median=$(printf '%s\n' "${program_kb[@]}" | median)
bare_median=$(printf '%s\n' "${bare_kb[@]}" | median)
awk -v p="$program_median" -v b="$bare_median" -v n="$runs" -v max="$max_ratio" -v bare="$bare_caption" 'BEGIN {
    ratio = p / b
    printf "resident once shown, distinct pages, median of %d: program and its card host together %.1f MB; %s %.1f MB; ratio %.3f (at most %s)\n",
        n, p / 1024, bare, b / 1024, ratio, max
    exit ratio > max ? 1 : 0
}'
