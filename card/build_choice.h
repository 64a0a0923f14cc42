#pragma once

// Which of the two Windows builds binds the card library. The 64-bit package holds both, because
// whoever installs it cannot be asked which bitness the maker's DLL was built for; each build
// reads the header of the file the other build would find, and when only the other can load it,
// the other runs instead (build_handover.h). Plain logic, so that it is tested on any system.

#include "bind_failure.h"

#include <string>
#include <vector>

namespace zavel_ox952 {

enum class TBuildChoice
{
    BindHere,
    HandOver,
};

// `ownSearch` and `otherSearch` in each build's own order; `otherSearch` is empty where the other
// build cannot run. The build that the first file of its own search suits binds; else the other
// build, when the first file of its search suits it; else this build binds and tells why not.
TBuildChoice ChooseBuild(int ownBits, const std::vector<TLibraryPlace> &ownSearch,
                         const std::vector<TLibraryPlace> &otherSearch);

// The first place of a search that holds a file, or null.
const TLibraryPlace *FirstFound(const std::vector<TLibraryPlace> &search);

// The other build's executable beside this one: the 64-bit build's `<stem>.exe` has the 32-bit
// one as `<stem>-x86.exe`, and that one has it back. Empty for a 32-bit build without the suffix,
// which is packaged alone (32-bit Windows can run no other).
std::string OtherBuildFileName(const std::string &ownFileName, int ownBits);

} // namespace zavel_ox952
