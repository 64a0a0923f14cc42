#pragma once

// A call into the card library that a fault inside the library ends, instead of ending the
// program. The maker's library talks to the card through its driver, and where that driver is
// missing or of another version it may fault: read a bad address, run an instruction only a
// driver may run, divide by zero. A fault raised by the calling thread while it is inside such a
// call resumes in the program's own code with the stack and registers of before the call, and
// the call reports it; C++ never unwinds through the library's frames. Any other fault (the
// program's own, another thread's) goes where it went before.
//
// Windows: a vectored exception handler sends the thread to the recovery point of the call
// thunk (observed_call.h on 32-bit, guarded_call.h on 64-bit). Only the
// exceptions a language raises for its own throw and catch are left to the library, which may
// well catch them itself; every hardware exception, and any other that cannot be continued,
// ends the call at once, before any handler of the library's own sees it. Linux: a handler of
// SIGSEGV, SIGILL, SIGFPE and SIGBUS jumps back to where the call began.

#include "observed_call.h"

#include <cstdint>
#include <string>

namespace zavel_ox952 {

struct TCallFault
{
    uint32_t Code = 0;     // the exception code (Windows) or the signal (Linux)
    uintptr_t Address = 0; // where the faulting instruction is
};

#if OX952_OBSERVED_CALLS
// 32-bit Windows: a call of Ox952ObservedCall (observed_call.h) is guarded when it is given the
// stack pointer slot BeginGuardedCall returns, and EndGuardedCall is asked right after it: true,
// with `fault`, when a fault ended the call (its result and stack movement are then not set).
uintptr_t *BeginGuardedCall();
bool EndGuardedCall(TCallFault &fault);
#else
// Runs body(context) as a guarded library call: true when it returned, false with `fault` when a
// fault ended it.
bool RunGuarded(void (*body)(void *), void *context, TCallFault &fault);
#endif

// "EXCEPTION_ACCESS_VIOLATION" (Windows), "SIGSEGV" (Linux); empty for a code of no known name.
std::string FaultName(uint32_t code);
// "0xC0000005" (Windows), "11" (Linux).
std::string FaultCodeText(uint32_t code);
// "ZAVEL_OX952.DLL+0x1A2B": the module the address lies in and the offset into it; the bare
// address where it lies in none.
std::string FaultLocation(uintptr_t address);

} // namespace zavel_ox952
