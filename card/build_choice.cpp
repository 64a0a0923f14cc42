/*
 * Chooses the bitness that binds the library from the first existing file of each search.
 */
#include "build_choice.h"

namespace zavel_ox952 {

const TLibraryPlace *FirstFound(const std::vector<TLibraryPlace> &search)
{
    // A file of the wrong kind still ends the search, hiding later places. The result points into
    // the caller's vector.
    for (const TLibraryPlace &place : search)
        if (place.Exists)
            return &place;
    return nullptr;
}

TBuildChoice ChooseBuild(int ownBits, const std::vector<TLibraryPlace> &ownSearch,
                         const std::vector<TLibraryPlace> &otherSearch)
{
    const int otherBits = ownBits == 64 ? 32 : 64;
    const TLibraryPlace *own = FirstFound(ownSearch);
    if (own && own->Image.IsImage && own->Image.Bits == ownBits)
        return TBuildChoice::BindHere;
    // Also reached when the own search found no file.
    const TLibraryPlace *other = FirstFound(otherSearch);
    if (other && other->Image.IsImage && other->Image.Bits == otherBits)
        return TBuildChoice::HandOver;
    return TBuildChoice::BindHere;
}

} // namespace zavel_ox952
