#include "host_choice.h"

#include "build_choice.h"

#ifdef _WIN32
#include "shared_library.h"
#endif

namespace zavel_ox952 {

int BuildBits()
{
    return static_cast<int>(sizeof(void *) * 8);
}

#ifndef _WIN32
THostChoice ChooseHost()
{
    return {BuildBits(), {}};
}

std::vector<TLibraryPlace> PlacesBothBuildsLook()
{
    return {};
}
#else
namespace {

const char *const LibraryName = "ZAVEL_OX952.DLL";

// What lies at `file`; a 32-bit process reads the 64-bit System32 through `readAs`.
TLibraryPlace Look(const std::string &folder, int lookerBits, const std::string &readFolder = {})
{
    TLibraryPlace place;
    place.File = folder + "\\" + LibraryName;
    place.LookerBits = lookerBits;
    const std::string read = (readFolder.empty() ? folder : readFolder) + "\\" + LibraryName;
    place.Exists = IsRegularFile(read);
    if (place.Exists)
        place.Image = InspectLibraryImage(ReadFileHead(read, 4096), TImageFormat::Pe);
    return place;
}

struct TSearches
{
    std::vector<TLibraryPlace> Own;
    std::vector<TLibraryPlace> Other; // empty on 32-bit Windows
};

// Each build looks in the program's folder, then in the system folder of its bitness; on 64-bit
// Windows the 32-bit build's is SysWOW64, which it sees under the name System32, and the 64-bit
// System32 it reads only as Sysnative. 32-bit Windows has no SysWOW64, and no other build.
TSearches Searches()
{
    const std::string programFolder = ExecutableFolder();
    const std::string sysWow64 = Wow64Folder();
    TSearches searches;
    if (BuildBits() == 64) {
        searches.Own = {Look(programFolder, 0), Look(SystemFolder(), 64)};
        searches.Other = {searches.Own.front(), Look(sysWow64, 32)};
    } else if (!sysWow64.empty()) {
        searches.Own = {Look(programFolder, 0), Look(sysWow64, 32)};
        searches.Other = {searches.Own.front(),
                          Look(NativeSystemFolder(), 64, NativeSystemFolderToRead())};
    } else {
        searches.Own = {Look(programFolder, 32), Look(SystemFolder(), 32)};
    }
    return searches;
}

// Each place once, this build's search first.
std::vector<TLibraryPlace> PlacesOf(const TSearches &searches)
{
    if (searches.Other.empty())
        return {};
    std::vector<TLibraryPlace> places = searches.Own;
    for (const TLibraryPlace &place : searches.Other)
        if (place.LookerBits != 0)
            places.push_back(place);
    return places;
}

} // namespace

std::vector<TLibraryPlace> PlacesBothBuildsLook()
{
    return PlacesOf(Searches());
}

THostChoice ChooseHost()
{
    const TSearches searches = Searches();
    THostChoice choice;
    choice.Bits = BuildBits();
    if (ChooseBuild(BuildBits(), searches.Own, searches.Other) != TBuildChoice::HandOver)
        return choice;
    const TLibraryPlace &found = *FirstFound(searches.Other);
    choice.Bits = found.Image.Bits;
    choice.OtherBitness.Kind = TBindFailureKind::OtherBitness;
    choice.OtherBitness.File = found.File;
    choice.OtherBitness.FileBits = found.Image.Bits;
    return choice;
}
#endif

} // namespace zavel_ox952
