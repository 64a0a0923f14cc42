#pragma once

// What one call into a 32-bit library tells about its function's calling convention: the bytes
// the call moved the stack pointer by, against the bytes its arguments take. Plain logic, apart
// from the assembly that measures the movement (observed_call.h), so that it is tested on every
// system.

#include "export_forms.h"

#include <string>

namespace zavel_ox952 {

enum class TObservedConvention
{
    NotYetCalled,
    // The callee popped its arguments.
    Stdcall,
    // The callee left the stack as it found it: __cdecl, or Delphi's `register` (and __fastcall
    // of at most two arguments), which take these functions' arguments in registers. The call
    // passes them both ways, so the two cannot be told apart, and need not be.
    CdeclOrRegister,
};

struct TConventionDecision
{
    // False: the movement fits no convention the program can call, and the library must be
    // called no more.
    bool Callable = false;
    TObservedConvention Convention = TObservedConvention::NotYetCalled;
    // Where the export name's decoration claims the other convention, a line saying so; empty
    // otherwise.
    std::string Note;
};

// `moved` bytes for a function whose arguments take `argumentBytes`, bound as `exportName` from
// `file`, whose decoration claims `claimed`.
TConventionDecision DecideConvention(int moved, int argumentBytes, TConvention claimed,
                                     const std::string &exportName, const std::string &file);

// "stdcall", "cdecl or register" or "not yet called", as --version and the tests name them.
const char *ConventionLabel(TObservedConvention convention);

} // namespace zavel_ox952
