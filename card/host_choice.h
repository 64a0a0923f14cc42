#pragma once

// Which card host serves the program on Windows. A 32-bit DLL can only be loaded by a 32-bit
// process, a 64-bit one only by a 64-bit process, and whoever installs the package cannot be asked
// which the maker's DLL is; so the 64-bit package holds a host of each bitness, and the program
// reads the header of the file each host would find (build_choice.h) and starts the one whose
// search finds a library it can load.

#include "bind_failure.h"

#include <vector>

namespace zavel_ox952 {

struct THostChoice
{
    int Bits = 0; // of the host to start
    // Kind OtherBitness, with the file and its bitness, when the library needs the host of the
    // other bitness than the program's; Kind Other otherwise.
    TBindFailure OtherBitness;
};

// Elsewhere than on 64-bit Windows, the program's own bitness.
THostChoice ChooseHost();
// 32 or 64: the program's own.
int BuildBits();
// 64-bit Windows: every place either host looks, with what lies there, in the order each host
// looks (the program's bitness first). Empty elsewhere, where only one host can run.
std::vector<TLibraryPlace> PlacesBothBuildsLook();

} // namespace zavel_ox952
