#pragma once

// The two Windows builds in one package (build_choice.h): the build that starts first hands the
// whole run over to the other when only the other can load the card library, before it takes the
// lock for the PC's cards or shows a window.

#include "bind_failure.h"

#include <cstdint>
#include <vector>

namespace zavel_ox952 {

struct THandover
{
    bool Ran = false;        // the other build ran to its end,
    uint32_t ExitStatus = 0; // with this exit status, which is this process's too
};

// Windows: reads the headers of the files each build would find and, when the other build binds,
// starts it with this process's arguments, current folder, standard handles, console and show
// command, in a job that ends it when this process ends, and waits for it; Ctrl+C is its alone.
// A handover that was needed and could not be made is kept for BindLibrary, which then fails
// with it and loads nothing. A process that was handed over to never hands over again. Elsewhere
// nothing is done.
THandover HandOverWhenTheOtherBuildBinds();

// This process was started by the other build's handover.
bool WasHandedOver();

// 32 or 64.
int BuildBits();

// 64-bit Windows: every place either build looks, each with what lies there, in the order each
// build looks (this build's first). Empty elsewhere, where only one build can run.
std::vector<TLibraryPlace> PlacesBothBuildsLook();

// The handover that was needed and could not be made: fills in the failure's kind, the file,
// its bitness, the places and the other build with why it did not run; false when there was none.
bool HandoverFailure(TBindFailure &failure);

} // namespace zavel_ox952
