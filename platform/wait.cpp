#include "wait.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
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
    ::Sleep(milliseconds);
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
#endif
}

} // namespace platform
