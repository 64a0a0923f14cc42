#pragma once

// What a library without its driver does: the faults its calls raise (a bad address, an
// instruction only a driver may run, a division by zero), or a call that never returns. The
// simulated library does them for real, in the card host, whose end the program survives
// (card/card_host.h).
// The instructions are x86's. On Linux each fault is the signal the instruction raises there
// (SIGSEGV for a bad address and for a privileged instruction, SIGILL, SIGFPE); a page that
// cannot be read in, and an exception that cannot be continued, have no instruction of their own
// and are raised as SIGBUS there.
//
// And what nothing inside a process gets through either: a stack run out of by endless
// recursion, the system's fail-fast end of the process (abort() on Linux), the library ending the
// process with exit(). Besides, an access violation the library raises and handles itself, as a
// library that probes memory before it reads does, which whoever calls it must leave to the
// library.

#include "card_model.h"

#include <cstdint>
#include <string>

namespace sim {

// "access-violation", "privileged-instruction", "illegal-instruction", "divide-by-zero",
// "in-page-error", "noncontinuable", "hang", "stack-overflow", "fail-fast", "exit",
// "handled-access-violation": the scenario's and the trace's words for them.
const char *MisbehaviourName(TMisbehaviourKind kind);
bool MisbehaviourByName(const std::string &name, TMisbehaviourKind &kind);

// Returns only from HandledAccessViolation, once the library got over it. `exitStatus` is Exit's.
void DoMisbehave(TMisbehaviourKind kind, uint32_t exitStatus = 0);

// A slow call's wait: really slept, not recorded, unlike the program's own waits.
void Wait(uint32_t milliseconds);

} // namespace sim
