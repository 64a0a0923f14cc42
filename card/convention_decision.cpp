/*
 * Decides how a 32-bit function may be called from the distance one call moved the stack pointer.
 * The movement alone settles the result; what the export name claims can only add a note.
 */
#include "convention_decision.h"

namespace zavel_ox952 {

namespace {

const char *DeclaredName(TObservedConvention convention)
{
    return convention == TObservedConvention::Stdcall ? "__stdcall" : "__cdecl";
}

} // namespace

TConventionDecision DecideConvention(int moved, int argumentBytes, TConvention claimed,
                                     const std::string &exportName, const std::string &file)
{
    // With 8 argument bytes, a movement of 0 gives CdeclOrRegister and 8 gives Stdcall; 4 returns
    // the defaults, not callable and without a note.
    TConventionDecision decision;
    if (moved == 0)
        decision.Convention = TObservedConvention::CdeclOrRegister;
    else if (moved == argumentBytes)
        decision.Convention = TObservedConvention::Stdcall;
    else
        return decision;
    decision.Callable = true;
    // A plain name claims Either and so contradicts nothing.
    const bool contradicts =
        (claimed == TConvention::Stdcall &&
         decision.Convention == TObservedConvention::CdeclOrRegister) ||
        (claimed == TConvention::Cdecl && decision.Convention == TObservedConvention::Stdcall);
    if (contradicts) {
        // With two conventions and a contradiction, the claimed one is the opposite of the
        // observed: _OX952_Open@8 with a movement of 0 is "named as __stdcall but is __cdecl".
        const TObservedConvention named = decision.Convention == TObservedConvention::Stdcall
                                              ? TObservedConvention::CdeclOrRegister
                                              : TObservedConvention::Stdcall;
        decision.Note = "card library " + file + ": " + exportName + " is named as " +
                        DeclaredName(named) + " but is " + DeclaredName(decision.Convention) +
                        "; it is called as " + DeclaredName(decision.Convention);
    }
    return decision;
}

const char *ConventionLabel(TObservedConvention convention)
{
    switch (convention) {
    case TObservedConvention::Stdcall:
        return "stdcall";
    case TObservedConvention::CdeclOrRegister:
        return "cdecl or register";
    case TObservedConvention::NotYetCalled:
        break;
    }
    return "not yet called";
}

} // namespace zavel_ox952
