// The two things every card operation is made of: a fixed wait and a register access through
// the binding.

#include "ManualTiming.h"
#include "SimulatedMachine.h"
#include "card_model.h"
#include "wait.h"
#include "zavel_ox952.h"

namespace {

void BM_Wait10ms(benchmark::State &state)
{
    platform::SetSleepHook(nullptr);
    TimeEachIteration(state, [] { platform::Sleep(10); });
}

void BM_RegisterRead(benchmark::State &state)
{
    UseMachine(sim::DefaultMachine());
    uint32_t base = 0;
    uint32_t second = 0;
    zavel_ox952::OX952_Open(1, 0);
    zavel_ox952::OX952_BAR11_BaseAdr(1, &base, &second);
    for (auto _ : state)
        benchmark::DoNotOptimize(zavel_ox952::OX952_MemRead(base, 0x280));
    zavel_ox952::OX952_Close(1);
}

} // namespace

BENCHMARK(BM_Wait10ms)->UseManualTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_RegisterRead)->Repetitions(9)->ReportAggregatesOnly(true);
