#pragma once

// Card discovery alone, whichever way the card library is bound: FormCreate over controls that
// show nothing, so no window's creation is in the figure, timed per card of the `cards` there are.

#include <benchmark/benchmark.h>

void TimeDiscovery(benchmark::State &state, int cards);
