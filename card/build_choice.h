#pragma once

// Which bitness binds the card library on 64-bit Windows. The 64-bit package holds a card host of
// each bitness, because whoever installs it cannot be asked which bitness the maker's DLL was
// built for; the program reads the header of the file each bitness's search would find, and when
// only the other bitness can load it, starts the host of that one (host_choice.h). Plain logic,
// so that it is tested on any system.

#include "bind_failure.h"

#include <vector>

namespace zavel_ox952 {

enum class TBuildChoice
{
    BindHere,
    HandOver,
};

// `ownSearch` and `otherSearch` in each bitness's own order; `otherSearch` is empty where the other
// bitness cannot run. The program's own bitness binds when the first file of its search suits it;
// else the other, when the first file of its search suits that one; else the program's own binds
// and tells why not.
TBuildChoice ChooseBuild(int ownBits, const std::vector<TLibraryPlace> &ownSearch,
                         const std::vector<TLibraryPlace> &otherSearch);

// The first place of a search that holds a file, or null.
const TLibraryPlace *FirstFound(const std::vector<TLibraryPlace> &search);

} // namespace zavel_ox952
