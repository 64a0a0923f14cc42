// Which bitness binds the card library, as plain logic on every system: the files' headers are
// read, and the host of the other bitness started, only on Windows (tests/e2e/ and the 32-bit
// stage).

#include "build_choice.h"

#include <doctest.h>

#include <vector>

using namespace zavel_ox952;

namespace {

// What lies at a place: nothing, a DLL of a bitness, a DLL of another machine, or no DLL at all.
enum TLies
{
    Nothing,
    Dll32,
    Dll64,
    DllArm,
    NoDll,
};

TLibraryPlace At(const char *file, TLies lies)
{
    TLibraryPlace place;
    place.File = file;
    place.Exists = lies != Nothing;
    place.Image.IsImage = lies == Dll32 || lies == Dll64 || lies == DllArm;
    place.Image.Bits = lies == Dll32 ? 32 : lies == Dll64 ? 64 : 0;
    return place;
}

} // namespace

TEST_CASE("the build whose search first finds a library of its bitness binds it")
{
    struct TRow
    {
        const char *Name;
        int OwnBits;
        TLies Beside, OwnSystem, OtherSystem; // the package's folder, then each build's system one
        TBuildChoice Choice;
    };
    const TRow rows[] = {
        {"64-bit, nothing anywhere", 64, Nothing, Nothing, Nothing, TBuildChoice::BindHere},
        {"64-bit, 64-bit DLL beside", 64, Dll64, Nothing, Nothing, TBuildChoice::BindHere},
        {"64-bit, 32-bit DLL beside", 64, Dll32, Nothing, Nothing, TBuildChoice::HandOver},
        {"64-bit, 32-bit DLL beside, 64-bit in System32", 64, Dll32, Dll64, Nothing,
         TBuildChoice::HandOver},
        {"64-bit, 32-bit DLL only in SysWOW64", 64, Nothing, Nothing, Dll32,
         TBuildChoice::HandOver},
        {"64-bit, 64-bit in System32, 32-bit in SysWOW64", 64, Nothing, Dll64, Dll32,
         TBuildChoice::BindHere},
        // The 32-bit build never sees System32: a 32-bit DLL there is this build's to refuse.
        {"64-bit, 32-bit DLL only in System32", 64, Nothing, Dll32, Nothing,
         TBuildChoice::BindHere},
        {"64-bit, 64-bit DLL only in SysWOW64", 64, Nothing, Nothing, Dll64,
         TBuildChoice::BindHere},
        {"64-bit, no DLL beside", 64, NoDll, Nothing, Dll32, TBuildChoice::BindHere},
        {"64-bit, a DLL of another machine beside", 64, DllArm, Nothing, Dll32,
         TBuildChoice::BindHere},
        {"32-bit, 32-bit DLL beside", 32, Dll32, Nothing, Nothing, TBuildChoice::BindHere},
        {"32-bit, 64-bit DLL beside", 32, Dll64, Nothing, Nothing, TBuildChoice::HandOver},
        {"32-bit, 64-bit DLL only in System32", 32, Nothing, Nothing, Dll64,
         TBuildChoice::HandOver},
        {"32-bit, 32-bit in SysWOW64, 64-bit in System32", 32, Nothing, Dll32, Dll64,
         TBuildChoice::BindHere},
        {"32-bit, 64-bit DLL in SysWOW64 and in System32", 32, Nothing, Dll64, Dll64,
         TBuildChoice::HandOver},
    };
    for (const TRow &row : rows) {
        SUBCASE(row.Name)
        {
            const TLibraryPlace beside = At("C:\\VLM\\ZAVEL_OX952.DLL", row.Beside);
            const std::vector<TLibraryPlace> own = {beside, At("own system", row.OwnSystem)};
            const std::vector<TLibraryPlace> other = {beside, At("other system", row.OtherSystem)};
            CHECK(ChooseBuild(row.OwnBits, own, other) == row.Choice);
        }
    }
}

TEST_CASE("where the other build cannot run, every build binds here")
{
    const std::vector<TLibraryPlace> own = {At("beside", Dll64), At("System32", Nothing)};
    CHECK(ChooseBuild(32, own, {}) == TBuildChoice::BindHere);
}
