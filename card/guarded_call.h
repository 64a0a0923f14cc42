#pragma once

// 64-bit Windows: the call thunk a fault in the card library returns through (call_guard.h).
// It keeps every register a callee must keep, and the SSE control word, on its own stack before
// the call, so that the recovery point can put them back whatever state the fault left them in.

#include "observed_call.h"

#include <cstdint>

#if defined(_WIN32) && defined(__x86_64__)
extern "C" {
// Calls body(context); returns 1 when it returned, 0 when the exception handler sent the thread
// to Ox952GuardedCallRecovery instead. `stackPointer` holds, while the call runs, the stack
// pointer the recovery point expects, and 0 before and after.
int Ox952GuardedCall(void (*body)(void *), void *context, uintptr_t *stackPointer);
void Ox952GuardedCallRecovery();
}
#endif
