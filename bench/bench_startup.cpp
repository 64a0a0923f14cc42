// The whole program start as its own process (binding the simulated library, discovery of its
// two cards, showing the window, ending), against its floor: a bare Qt window of the same size
// shown the same way, plus the fixed waits of discovery, which no load lengthens or shortens.
// On a shared machine an absolute start-up time drifts from run to run; the two are run
// alternately, so both meet the same load, and their ratio drifts far less than the time.

#include "AlternatePairs.h"
#include "ChildProcess.h"
#include "card_model.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The probe starts on the default simulated machine: one 10 ms wait for each card of the model.
double StartupWaitsMs()
{
    double waits = 0;
    for (const sim::TCard &card : sim::DefaultMachine().Cards)
        if (card.DeviceId == sim::ModelDeviceId)
            waits += 10;
    return waits;
}

// One repetition of many pairs, each pair's order swapped from the last; its medians are taken
// over every start, and the ratio over each pair's own, so that load which drifts during the run
// falls on both halves of a pair alike.
void BM_Startup(benchmark::State &state)
{
    // The first start of each loads its libraries from disk; no later one does.
    static const bool warm =
        RunChild(STARTUP_PROBE).Succeeded && RunChild(BARE_WINDOW_PROBE).Succeeded;
    if (!warm)
        return state.SkipWithError("a probe failed");

    const std::vector<TRunPair> pairs = RunAlternatePairs(
        state, [] { return RunChild(STARTUP_PROBE); }, [] { return RunChild(BARE_WINDOW_PROBE); },
        StartupWaitsMs());
    std::vector<double> peakMb;
    std::vector<double> barePeakMb;
    for (const TRunPair &pair : pairs) {
        peakMb.push_back(pair.Program.PeakResidentMb);
        barePeakMb.push_back(pair.Bare.PeakResidentMb);
    }
    state.counters["peak_MB"] = Median(peakMb);
    state.counters["bare_peak_MB"] = Median(barePeakMb);
}

} // namespace

BENCHMARK(BM_Startup)->UseManualTime()->Iterations(51)->Repetitions(1);
