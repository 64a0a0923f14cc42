#include "build_choice.h"

#include <algorithm>
#include <cctype>

namespace zavel_ox952 {

namespace {

const char *const Extension = ".exe";
const char *const Suffix32 = "-x86";

bool EndsWithIgnoringCase(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() &&
           std::equal(end.rbegin(), end.rend(), text.rbegin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

const TLibraryPlace *FirstFound(const std::vector<TLibraryPlace> &search)
{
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
    const TLibraryPlace *other = FirstFound(otherSearch);
    if (other && other->Image.IsImage && other->Image.Bits == otherBits)
        return TBuildChoice::HandOver;
    return TBuildChoice::BindHere;
}

std::string OtherBuildFileName(const std::string &ownFileName, int ownBits)
{
    if (!EndsWithIgnoringCase(ownFileName, Extension))
        return {};
    const std::string stem = ownFileName.substr(0, ownFileName.size() - 4);
    if (ownBits == 64)
        return stem + Suffix32 + Extension;
    if (!EndsWithIgnoringCase(stem, Suffix32))
        return {};
    return stem.substr(0, stem.size() - 4) + Extension;
}

} // namespace zavel_ox952
