#pragma once

// 32-bit x86 Windows: a call into the card library that survives either calling convention.
// Nothing in hand says whether the maker's functions are __stdcall (the callee pops its
// arguments) or __cdecl (the caller does), and a plain export name is written for both. The call
// keeps the stack pointer in a callee-saved register and puts it back afterwards, so both return
// to an intact stack; how far the callee moved it tells which convention it has.

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define OX952_OBSERVED_CALLS 1
#else
#define OX952_OBSERVED_CALLS 0
#endif

#if OX952_OBSERVED_CALLS
extern "C" {
// Calls `function` with `count` 32-bit arguments (the first at arguments[0], pushed last) and
// returns what it left in EAX; `stackMoved` is the bytes the callee moved the stack pointer up by:
// 0 for __cdecl, the arguments' bytes for __stdcall, anything else for a convention or an
// argument count the program cannot call.
uint32_t Ox952ObservedCall(const void *function, const uint32_t *arguments, uint32_t count,
                           int32_t *stackMoved);
}
#endif
