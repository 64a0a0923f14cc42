#include "TickCount.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> hidden{false};

using TGetTickCount64 = ULONGLONG(WINAPI *)();

TGetTickCount64 LookUpGetTickCount64()
{
    return reinterpret_cast<TGetTickCount64>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount64")));
}

uint64_t PerformanceCounterMilliseconds()
{
    // Both never fail from Windows XP on.
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    const uint64_t ticks = static_cast<uint64_t>(counter.QuadPart);
    const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
    // Whole seconds and the rest apart, so that the product cannot overflow.
    return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

// Constant-initialized, so the thread library may call in before any constructor has run; and no
// function-local static, whose guard would wait on that same library.
std::atomic<bool> lookedUp{false};
std::atomic<TGetTickCount64> found{nullptr};

ULONGLONG WINAPI AnyWindowsTickCount64()
{
    // Two threads that race here both find the same function.
    if (!lookedUp.load(std::memory_order_acquire)) {
        found.store(LookUpGetTickCount64(), std::memory_order_relaxed);
        lookedUp.store(true, std::memory_order_release);
    }
    const TGetTickCount64 getTickCount64 = found.load(std::memory_order_relaxed);
    if (getTickCount64 && !hidden)
        return getTickCount64();
    return PerformanceCounterMilliseconds();
}
} // namespace

uint64_t TickCount64()
{
    return AnyWindowsTickCount64();
}

void HideGetTickCount64ForTest(bool hide)
{
    hidden = hide;
}

} // namespace platform

#if _WIN32_WINNT < 0x0600
// The static thread library (winpthreads) times its waits with GetTickCount64, which Windows XP
// lacks: imported, it would keep the program from starting there. This is the import's slot
// under the name the linker would otherwise take from kernel32's import library, so the calls go
// to the function above and the program imports no GetTickCount64 at all.
extern "C" ULONGLONG(WINAPI *getTickCount64Slot)() __asm__("__imp__GetTickCount64@0");
ULONGLONG(WINAPI *getTickCount64Slot)() = platform::AnyWindowsTickCount64;
#endif
