// The whole program start as its own process (binding the simulated library, discovery of its
// two cards, showing the window, ending), against a bare Qt window of the same size shown the
// same way. On a shared machine an absolute start-up time drifts from run to run; the two are
// run alternately, so both meet the same load and their ratio holds still.

#include "ChildProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

void BM_Startup(benchmark::State &state)
{
    // The first start of each loads its libraries from disk; no later one does.
    static const bool warm =
        RunChild(STARTUP_PROBE).Succeeded && RunChild(BARE_WINDOW_PROBE).Succeeded;
    if (!warm)
        return state.SkipWithError("a probe failed");

    double bareMs = 0;
    double peakMb = 0;
    double barePeakMb = 0;
    bool programFirst = true;
    for (auto _ : state) {
        TChildRun program;
        TChildRun bare;
        if (programFirst) {
            program = RunChild(STARTUP_PROBE);
            bare = RunChild(BARE_WINDOW_PROBE);
        } else {
            bare = RunChild(BARE_WINDOW_PROBE);
            program = RunChild(STARTUP_PROBE);
        }
        programFirst = !programFirst;
        if (!program.Succeeded || !bare.Succeeded) {
            state.SkipWithError("a probe failed");
            break;
        }
        state.SetIterationTime(program.WallMs / 1000.0);
        bareMs += bare.WallMs;
        peakMb = std::max(peakMb, program.PeakResidentMb);
        barePeakMb = std::max(barePeakMb, bare.PeakResidentMb);
    }
    state.counters["bare_ms"] = bareMs / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["peak_MB"] = peakMb;
    state.counters["bare_peak_MB"] = barePeakMb;
}

} // namespace

BENCHMARK(BM_Startup)->UseManualTime()->Iterations(3)->Repetitions(9)->ReportAggregatesOnly(true);
