#include "wait.h"

#ifdef _WIN32
#include <windows.h>
// timeapi.h needs the types windows.h declares.
#include <timeapi.h>
#else
#include <chrono>
#include <sys/prctl.h>
#include <thread>
#endif

namespace platform {

namespace {
TSleepHook sleepHook = nullptr;
}

void SetSleepHook(TSleepHook hook)
{
    sleepHook = hook;
}

void Sleep(uint32_t milliseconds)
{
    if (sleepHook) {
        sleepHook(milliseconds);
        return;
    }
#ifdef _WIN32
    // At the default timer resolution a short Sleep lasts a whole tick of about 15.6 ms.
    timeBeginPeriod(1);
    ::Sleep(milliseconds);
    timeEndPeriod(1);
#else
    // The kernel may otherwise let a sleep run up to 50 us past its end to batch wake-ups.
    static const bool preciseTimers = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)preciseTimers;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
#endif
}

} // namespace platform
