// `vlm3307q-uart read` as a whole process (binding the simulated library, discovery of one card,
// reading its routing, printing it), against its floor: a bare console program's start, plus the
// one 10 ms wait discovery makes for its card (reading makes none). Run alternately, as start-up
// is, so that both meet the same load.

#include "AlternatePairs.h"
#include "ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

constexpr double DiscoveryWaitMs = 10; // one card of the model
constexpr double ReadWaitMs = 0;

void BM_CliRead(benchmark::State &state)
{
    const std::string scenario = ScratchFolder() + "/one-card.scenario";
    std::ofstream(scenario) << "card 0x0401 bus=1 slot=2 serial=SN-A\nrouting 3 4 1 2 0 0\n";
    setenv("ZAVEL_OX952_SIM_SCENARIO", scenario.c_str(), 1);
    const std::vector<std::string> read{"read"};
    const bool warm =
        RunToEnd(CLI_PROGRAM, read).Succeeded && RunToEnd(BARE_CONSOLE_PROBE, {}).Succeeded;
    if (!warm) {
        unsetenv("ZAVEL_OX952_SIM_SCENARIO");
        return state.SkipWithError("a probe failed");
    }

    RunAlternatePairs(
        state, [&read] { return RunToEnd(CLI_PROGRAM, read); },
        [] { return RunToEnd(BARE_CONSOLE_PROBE, {}); }, DiscoveryWaitMs + ReadWaitMs);
    unsetenv("ZAVEL_OX952_SIM_SCENARIO");
}

} // namespace

BENCHMARK(BM_CliRead)->UseManualTime()->Iterations(51)->Repetitions(1);
