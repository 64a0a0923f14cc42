#pragma once

// What a library without its driver does: the faults its calls raise (a bad address, an
// instruction only a driver may run, a division by zero), or a call that never returns. The
// simulated library does them for real, for the program's guard to contain (card/call_guard.h).
// The instructions are x86's. On Linux each fault is the signal the instruction raises there
// (SIGSEGV for a bad address and for a privileged instruction, SIGILL, SIGFPE); a page that
// cannot be read in, and an exception that cannot be continued, have no instruction of their own
// and are raised as SIGBUS there.

#include "card_model.h"

#include <string>

namespace sim {

// "access-violation", "privileged-instruction", "illegal-instruction", "divide-by-zero",
// "in-page-error", "noncontinuable", "hang": the scenario's words for them.
const char *MisbehaviourName(TMisbehaviourKind kind);
bool MisbehaviourByName(const std::string &name, TMisbehaviourKind &kind);

[[noreturn]] void DoMisbehave(TMisbehaviourKind kind);

} // namespace sim
