// What the 32-bit call thunk makes of a call's stack movement, as plain logic on every system:
// the assembly that measures the movement runs only on 32-bit Windows (tst_export_form_table.cpp
// there).

#include "convention_decision.h"

#include <doctest.h>

#include <string>

using namespace zavel_ox952;

namespace {

// What a row's decoration claims, for its name.
std::string ClaimedName(TConvention claimed)
{
    switch (claimed) {
    case TConvention::Either:
        return "neither";
    case TConvention::Stdcall:
        return "__stdcall";
    case TConvention::Cdecl:
        return "__cdecl";
    }
    return "another convention";
}

} // namespace

TEST_CASE("a call's stack movement decides its convention, or that the library is called no more")
{
    struct TRow
    {
        int Moved;
        int ArgumentBytes;
        TConvention Claimed;
        bool Callable;
        TObservedConvention Convention;
        const char *Note; // after "card library C:\\ZAVEL_OX952.DLL: "
    };
    const TRow rows[] = {
        // What the conventions do; a plain name claims neither.
        {0, 8, TConvention::Either, true, TObservedConvention::CdeclOrRegister, ""},
        {8, 8, TConvention::Either, true, TObservedConvention::Stdcall, ""},
        {4, 4, TConvention::Either, true, TObservedConvention::Stdcall, ""},
        {12, 12, TConvention::Either, true, TObservedConvention::Stdcall, ""},
        {0, 12, TConvention::Either, true, TObservedConvention::CdeclOrRegister, ""},
        // A decoration that says what the call showed.
        {8, 8, TConvention::Stdcall, true, TObservedConvention::Stdcall, ""},
        {0, 8, TConvention::Cdecl, true, TObservedConvention::CdeclOrRegister, ""},
        // One that claims the other.
        {0, 8, TConvention::Stdcall, true, TObservedConvention::CdeclOrRegister,
         "_OX952_Open@8 is named as __stdcall but is __cdecl; it is called as __cdecl"},
        {8, 8, TConvention::Cdecl, true, TObservedConvention::Stdcall,
         "_OX952_Open@8 is named as __cdecl but is __stdcall; it is called as __stdcall"},
        // __fastcall of three arguments pops the third's 4 bytes; more arguments than the
        // function has; fewer; a stack moved down.
        {4, 12, TConvention::Either, false, TObservedConvention::NotYetCalled, ""},
        {8, 4, TConvention::Either, false, TObservedConvention::NotYetCalled, ""},
        {16, 12, TConvention::Stdcall, false, TObservedConvention::NotYetCalled, ""},
        {4, 8, TConvention::Cdecl, false, TObservedConvention::NotYetCalled, ""},
        {-4, 4, TConvention::Either, false, TObservedConvention::NotYetCalled, ""},
        {1, 4, TConvention::Either, false, TObservedConvention::NotYetCalled, ""},
    };
    for (const TRow &row : rows) {
        SUBCASE(("moved " + std::to_string(row.Moved) + " of " + std::to_string(row.ArgumentBytes) +
                 " bytes; named " + ClaimedName(row.Claimed))
                    .c_str())
        {
            const TConventionDecision decision = DecideConvention(
                row.Moved, row.ArgumentBytes, row.Claimed, "_OX952_Open@8", "C:\\ZAVEL_OX952.DLL");
            CHECK(decision.Callable == row.Callable);
            CHECK(decision.Convention == row.Convention);
            CHECK(decision.Note ==
                  (*row.Note ? std::string("card library C:\\ZAVEL_OX952.DLL: ") + row.Note
                             : std::string()));
        }
    }
}

TEST_CASE("the conventions as --version and the tests name them")
{
    CHECK(std::string(ConventionLabel(TObservedConvention::Stdcall)) == "stdcall");
    CHECK(std::string(ConventionLabel(TObservedConvention::CdeclOrRegister)) ==
          "cdecl or register");
    CHECK(std::string(ConventionLabel(TObservedConvention::NotYetCalled)) == "not yet called");
}
