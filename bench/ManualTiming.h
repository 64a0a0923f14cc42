#pragma once

// Times each iteration with the monotonic clock (Clock.h), so that only `work` is measured and not
// what the benchmark loop itself costs. `share` divides the time, as for a figure per card.

#include "Clock.h"

#include <benchmark/benchmark.h>

template <typename TWork>
void TimeEachIteration(benchmark::State &state, TWork work, double share = 1)
{
    for (auto _ : state) {
        const double start = NowMs();
        work();
        const double end = NowMs();
        state.SetIterationTime((end - start) / 1000.0 / share);
    }
}
