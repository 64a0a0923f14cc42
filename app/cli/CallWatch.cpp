/*
 * Ends the process when one call into the card library outlasts a time limit. CallBegins and
 * CallEnded note the running call, and a second thread sleeps on a condition variable until that
 * call's deadline. The mutex guards the call's name, start time and counter and the ending flag.
 */
#include "CallWatch.h"

#include "Console.h"
#include "ExitStatus.h"
#include "Output.h"

#include <cstdlib>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

TOutcome CallTimedOut(std::chrono::milliseconds timeout, const std::string &function)
{
    std::ostringstream seconds;
    seconds << std::chrono::duration<double>(timeout).count();
    TOutcome outcome;
    outcome.ExitStatus = exit_status::LibraryTimeout;
    outcome.Message = "Knihovna karty neodpověděla do " + seconds.str() + " s (" + function + ")";
    outcome.ErrorKind = "library-timeout";
    outcome.ErrorFunction = function;
    return outcome;
}

TCallWatch::TCallWatch(std::chrono::milliseconds timeout, std::optional<TCommand> command,
                       bool json)
    : timeout(timeout), command(command), json(json)
{
    if (timeout.count() > 0) {
        watcher = std::thread([this] { Watch(); });
        zavel_ox952::ObserveCalls(this);
    }
}

TCallWatch::~TCallWatch()
{
    if (!watcher.joinable())
        return;
    zavel_ox952::ObserveCalls(nullptr);
    {
        // Set under the mutex: otherwise Watch could test the flag, miss the notification and
        // sleep on, and the join would never return.
        const std::lock_guard<std::mutex> lock(mutex);
        ending = true;
    }
    changed.notify_all();
    watcher.join();
}

void TCallWatch::CallBegins(const char *name)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        function = name;
        began = std::chrono::steady_clock::now();
        // Tells a new call from the one waited for even when both have the same name, so each gets
        // its own deadline.
        ++calls;
    }
    changed.notify_all();
}

void TCallWatch::CallEnded()
{
    // No notification is needed: the watcher wakes at the old deadline or at the next call and
    // finds this one over.
    const std::lock_guard<std::mutex> lock(mutex);
    function = nullptr;
}

void TCallWatch::Watch()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!ending) {
        if (!function) {
            changed.wait(lock);
            continue;
        }
        const unsigned long long call = calls;
        const std::chrono::steady_clock::time_point deadline = began + timeout;
        changed.wait_until(lock, deadline, [&] { return ending || !function || calls != call; });
        // The lock stays held through Overran, so a call returning this late blocks in CallEnded
        // until the process is gone.
        if (function && calls == call && std::chrono::steady_clock::now() >= deadline)
            Overran(function);
    }
}

void TCallWatch::Overran(const std::string &name)
{
    // The main thread is inside the library and never comes back: nothing of the process may
    // wait for it, the library's own clean-up at exit included.
    const TOutcome outcome = CallTimedOut(timeout, name);
    Write(TStream::Errors, ErrorsText(outcome, false));
    if (json)
        Write(TStream::Output, JsonResult(command, outcome));
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), exit_status::LibraryTimeout);
#endif
    std::_Exit(exit_status::LibraryTimeout);
}
