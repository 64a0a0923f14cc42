// Card discovery alone: FormCreate over controls that show nothing, so no window's creation is
// in the figure. Each card of the model costs at least its one 10 ms wait, so the time per card
// cannot honestly fall below 10 ms.

#include "DiscoveryTiming.h"
#include "SimulatedMachine.h"

namespace {

void BM_Discovery(benchmark::State &state)
{
    const int cards = int(state.range(0));
    UseMachine(MachineWithModelCards(cards));
    TimeDiscovery(state, cards);
}

} // namespace

BENCHMARK(BM_Discovery)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->UseManualTime()
    // A count, not a minimum time: the figure is per card, and would otherwise keep sixteen
    // cards running sixteen times as long as one.
    ->Iterations(8)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
