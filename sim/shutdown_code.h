#pragma once

// The library's own shutdown code, which runs when the process that loaded the library ends (or
// the program unloads it): a static object's destructor on Linux, DllMain's DLL_PROCESS_DETACH on
// Windows, where the maker's library has its own. A scenario's `shutdown` line makes it fault or
// never return, after the program is done with the library.

#include "card_model.h"

namespace sim {

// Arms the shutdown code as `machine` says (its AtShutdown), to write its line to the machine's
// trace file. Only the library's own reading of its scenario arms it, so a process that never
// called the library, and a test that set up its machine itself, end as they would without it.
void ArmShutdownCode(const TMachine &machine);

} // namespace sim
