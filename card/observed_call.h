#pragma once

// 32-bit x86 Windows: a call into the card library that survives any calling convention the ten
// functions may have. Nothing in hand says whether the maker's functions are __stdcall (the
// callee pops its arguments), __cdecl (the caller does) or Delphi's `register` (the first three
// arguments in EAX, EDX and ECX, none on the stack for these functions), and a plain export name
// is written for all three. The call passes the arguments both on the stack and in those
// registers, keeps the stack pointer in a callee-saved register and puts it back afterwards, so
// each returns to an intact stack; how far the callee moved it tells which convention it has
// (convention_decision.h).

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define OX952_OBSERVED_CALLS 1
#else
#define OX952_OBSERVED_CALLS 0
#endif

#if OX952_OBSERVED_CALLS
extern "C" {
// Calls `function` with `count` 32-bit arguments (the first at arguments[0], pushed last, and in
// EAX; the second in EDX; the third in ECX, or for a function of one or two arguments the first,
// where __fastcall takes it) and returns what it left in EAX; `stackMoved` is the bytes the callee
// moved the stack pointer up by. Above the arguments lie zeroed words, so that a callee declared
// with more arguments reads zeros, not the thunk's saved registers.
uint32_t Ox952ObservedCall(const void *function, const uint32_t *arguments, uint32_t count,
                           int32_t *stackMoved);
}
#endif
