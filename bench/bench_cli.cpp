// `vlm3307q-uart read` as a whole process (binding the simulated library, discovery of one card,
// reading its routing, printing it), against its floor: a bare console program's start, plus the
// one 10 ms wait discovery makes for its card (reading makes none). Run alternately, as start-up
// is, so that both meet the same load.

#include "ChildProcess.h"
#include "ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

constexpr double DiscoveryWaitMs = 10; // one card of the model
constexpr double ReadWaitMs = 0;

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

void BM_CliRead(benchmark::State &state)
{
    const std::string scenario = ScratchFolder() + "/one-card.scenario";
    std::ofstream(scenario) << "card 0x0401 bus=1 slot=2 serial=SN-A\nrouting 3 4 1 2 0 0\n";
    setenv("ZAVEL_OX952_SIM_SCENARIO", scenario.c_str(), 1);
    const std::vector<std::string> read{"read"};
    const bool warm =
        RunChild(CLI_PROGRAM, read).Succeeded && RunChild(BARE_CONSOLE_PROBE, {}).Succeeded;
    if (!warm) {
        unsetenv("ZAVEL_OX952_SIM_SCENARIO");
        return state.SkipWithError("a probe failed");
    }

    const double waitsMs = DiscoveryWaitMs + ReadWaitMs;
    std::vector<double> cliMs, bareMs, ratios;
    bool cliFirst = true;
    for (auto _ : state) {
        TChildRun cli, bare;
        if (cliFirst) {
            cli = RunChild(CLI_PROGRAM, read);
            bare = RunChild(BARE_CONSOLE_PROBE, {});
        } else {
            bare = RunChild(BARE_CONSOLE_PROBE, {});
            cli = RunChild(CLI_PROGRAM, read);
        }
        cliFirst = !cliFirst;
        if (!cli.Succeeded || !bare.Succeeded) {
            state.SkipWithError("a probe failed");
            break;
        }
        state.SetIterationTime(cli.WallMs / 1000.0);
        cliMs.push_back(cli.WallMs);
        bareMs.push_back(bare.WallMs);
        ratios.push_back(cli.WallMs / (bare.WallMs + waitsMs));
    }
    unsetenv("ZAVEL_OX952_SIM_SCENARIO");
    state.counters["median_ms"] = Median(cliMs);
    state.counters["bare_median_ms"] = Median(bareMs);
    state.counters["waits_ms"] = waitsMs;
    state.counters["median_ratio"] = Median(ratios);
}

} // namespace

BENCHMARK(BM_CliRead)->UseManualTime()->Iterations(51)->Repetitions(1);
