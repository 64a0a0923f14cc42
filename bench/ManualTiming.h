#pragma once

// Times each iteration with the steady clock, so that only `work` is measured and not what the
// benchmark loop itself costs. `share` divides the time, as for a figure per card.

#include <benchmark/benchmark.h>

#include <chrono>

template <typename TWork>
void TimeEachIteration(benchmark::State &state, TWork work, double share = 1)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count() / share);
    }
}
