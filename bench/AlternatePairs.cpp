/*
 * Runs the two callables back to back in each iteration, swapping which goes first, and stores a
 * pair only when both succeeded, so the three lists and the returned pairs stay equally long. The
 * program's time becomes the iteration's manual time; the medians become counters after the loop.
 */
#include "AlternatePairs.h"

#include "Median.h"

std::vector<TRunPair> RunAlternatePairs(benchmark::State &state,
                                        const std::function<TTimedRun()> &program,
                                        const std::function<TTimedRun()> &bare, double waitsMs)
{
    std::vector<TRunPair> pairs;
    std::vector<double> programMs;
    std::vector<double> bareMs;
    std::vector<double> ratios;
    bool programFirst = true;
    for (auto _ : state) {
        TRunPair pair;
        if (programFirst) {
            pair.Program = program();
            pair.Bare = bare();
        } else {
            pair.Bare = bare();
            pair.Program = program();
        }
        programFirst = !programFirst;
        if (!pair.Program.Succeeded || !pair.Bare.Succeeded) {
            state.SkipWithError("a probe failed");
            break;
        }
        state.SetIterationTime(pair.Program.WallMs / 1000.0);
        programMs.push_back(pair.Program.WallMs);
        bareMs.push_back(pair.Bare.WallMs);
        // With a program run of 130 ms, a bare run of 80 ms and waits of 20 ms, this is 130 / (80
        // + 20) = 1.3.
        ratios.push_back(pair.Program.WallMs / (pair.Bare.WallMs + waitsMs));
        pairs.push_back(pair);
    }
    state.counters["median_ms"] = Median(programMs);
    state.counters["bare_median_ms"] = Median(bareMs);
    state.counters["waits_ms"] = waitsMs;
    state.counters["median_ratio"] = Median(ratios);
    return pairs;
}
