#pragma once

#include "ox952_functions.h"

namespace sim {

// The simulated library's ten functions, for binding in-process.
zavel_ox952::TEntryPoints EntryPoints();

} // namespace sim
