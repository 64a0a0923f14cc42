#pragma once

// Windows: a millisecond clock that neither wraps nor goes back, on every Windows the programs
// start on.

#include <cstdint>

namespace platform {

// Milliseconds from a fixed point: GetTickCount64 where Windows has it (Vista on), else the
// performance counter, which Windows XP has too; never GetTickCount, which wraps after 49 days.
uint64_t TickCount64();

// For the tests: TickCount64 behaves as on a Windows without GetTickCount64 while set.
void HideGetTickCount64ForTest(bool hide);

} // namespace platform
