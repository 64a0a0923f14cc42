#pragma once

// A whole program's run against its floor, a bare program's run plus the fixed waits the program
// must make. On a shared machine an absolute time drifts from run to run; the two are run as
// pairs, each pair's order swapped from the last, so that load which drifts during the run falls
// on both halves of a pair alike, and the ratio is taken over each pair's own.

#include "ProcessStart.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

struct TRunPair
{
    TTimedRun Program;
    TTimedRun Bare;
};

// One pair per iteration of `state`, timed by the program's run. Reports median_ms,
// bare_median_ms, waits_ms and median_ratio; stops with an error at the first run that fails.
std::vector<TRunPair> RunAlternatePairs(benchmark::State &state,
                                        const std::function<TTimedRun()> &program,
                                        const std::function<TTimedRun()> &bare, double waitsMs);
