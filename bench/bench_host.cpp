// The card host's cost: one register read through it, the round trip every call makes, and
// discovery through it, against the same discovery in-process (bench_discovery.cpp). The host and
// the simulated library are the built ones beside this program, as the program starts them.

#include "DiscoveryTiming.h"
#include "ScratchFolder.h"
#include "card_host.h"
#include "wait.h"
#include "zavel_ox952.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void UseScenario(int cards)
{
    const std::string scenario = ScratchFolder() + "/host.scenario";
    std::ofstream file(scenario);
    for (int card = 0; card < cards; ++card)
        file << "card 0x0401 bus=1 slot=" << card << " serial=SN-" << card
             << "\nrouting 1 2 3 4 0 0\n";
    file.close();
    setenv("ZAVEL_OX952_SIM_SCENARIO", scenario.c_str(), 1);
    setenv("ZAVEL_OX952_SIM_STATE", (ScratchFolder() + "/host.state").c_str(), 1);
}

// The simulated library in a fresh host, on `cards` cards of the model.
bool BindHostWith(benchmark::State &state, int cards)
{
    UseScenario(cards);
    zavel_ox952::ForgetCardHost();
    zavel_ox952::TBindFailure failure;
    if (zavel_ox952::BindHostedLibrary(failure))
        return true;
    state.SkipWithError(failure.Error.c_str());
    return false;
}

void Unhost()
{
    zavel_ox952::Unbind();
    zavel_ox952::ForgetCardHost();
    unsetenv("ZAVEL_OX952_SIM_SCENARIO");
}

void BM_HostRoundTrip(benchmark::State &state)
{
    if (!BindHostWith(state, 1))
        return;
    uint32_t base = 0;
    uint32_t second = 0;
    zavel_ox952::OX952_Open(0, 0);
    zavel_ox952::OX952_BAR11_BaseAdr(0, &base, &second);
    for (auto _ : state)
        benchmark::DoNotOptimize(zavel_ox952::OX952_MemRead(base, 0x280));
    zavel_ox952::OX952_Close(0);
    Unhost();
}

void BM_DiscoveryThroughHost(benchmark::State &state)
{
    const int cards = int(state.range(0));
    if (!BindHostWith(state, cards))
        return;
    platform::SetSleepHook(nullptr);
    TimeDiscovery(state, cards);
    Unhost();
}

// The floor the host is measured against: the same built library, bound in this process.
void BM_DiscoveryInProcess(benchmark::State &state)
{
    const int cards = int(state.range(0));
    UseScenario(cards);
    std::string error;
    if (!zavel_ox952::BindLibraryFile(BUILT_LIBRARY, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    platform::SetSleepHook(nullptr);
    TimeDiscovery(state, cards);
    Unhost();
}

} // namespace

// One card count only: a library loaded into this process reads its scenario once, at its first
// call, and keeps that machine while the process lives.
BENCHMARK(BM_DiscoveryInProcess)
    ->Arg(16)
    ->UseManualTime()
    ->Iterations(8)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HostRoundTrip)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DiscoveryThroughHost)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->UseManualTime()
    ->Iterations(8)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
