#pragma once

// The card library in a process of its own. Nothing the maker's closed library does can then
// end the program, freeze its window or keep the PC's cards: a fault, a stack overflow, a
// fail-fast or an exit of its own ends the host, and a call that never returns is ended with it.
// One host serves one program run and ends with it, however the program ends. It is started by
// full path from the program's own folder, of the bitness the library needs on Windows, and the
// two talk through a private channel (host_channel.h). Every call the program makes through
// zavel_ox952.h goes to the host once BindThroughHost has bound, in the same order, on one thread
// of the host's.

#include "bind_failure.h"

#include <chrono>
#include <string>
#include <vector>

namespace zavel_ox952 {

// The host's file name for a bitness: vlm3307q-card-host64.exe and vlm3307q-card-host32.exe on
// Windows, vlm3307q-card-host elsewhere.
std::string HostFileName(int bits);

// Starts the host early, so that its start overlaps what the program does meanwhile; the host
// binds the library at once. BindThroughHost starts it when this was not called.
void StartCardHost();
// Waits for the host's bind: true when bound, so that every call goes to it; false with why not,
// also when the host could not be started or ended during its start.
bool BindThroughHost(TBindFailure &failure);
// Bits of the host serving this run; 0 when none.
int HostBits();

// How long one call may take before the host is ended and the call reported as not returned
// (TBindFailureKind::LibraryTimeout); zero for no limit. 60 s unless set.
void SetCallTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds CallTimeout();

// Told, on the calling thread, while a call has gone on for a while, and again every few tens of
// milliseconds until it ends: a window keeps answering its messages from here.
class TCallWaiter
{
public:
    virtual ~TCallWaiter() = default;
    virtual void StillWaiting(const char *function, std::chrono::milliseconds waited) = 0;
};
// Null for none.
void WaitWith(TCallWaiter *waiter);

// Ends the host as the program ends: it gets a moment to run the library's own shutdown code,
// then it is ended. Called at exit anyway.
void EndCardHost();
// Ends the host and forgets it, so that the next bind starts a new one: for tests, which bind
// many times in one process. The timeout and the waiter stay.
void ForgetCardHost();

} // namespace zavel_ox952
