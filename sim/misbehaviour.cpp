#include "misbehaviour.h"

#include <csignal>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csetjmp>
#include <ctime>
#include <pthread.h>
#include <unistd.h>
#endif

namespace sim {

namespace {

struct TNamed
{
    TMisbehaviourKind Kind;
    const char *Name;
};

const TNamed Names[] = {
    {TMisbehaviourKind::AccessViolation, "access-violation"},
    {TMisbehaviourKind::PrivilegedInstruction, "privileged-instruction"},
    {TMisbehaviourKind::IllegalInstruction, "illegal-instruction"},
    {TMisbehaviourKind::DivideByZero, "divide-by-zero"},
    {TMisbehaviourKind::InPageError, "in-page-error"},
    {TMisbehaviourKind::Noncontinuable, "noncontinuable"},
    {TMisbehaviourKind::Hang, "hang"},
    {TMisbehaviourKind::StackOverflow, "stack-overflow"},
    {TMisbehaviourKind::FailFast, "fail-fast"},
    {TMisbehaviourKind::Exit, "exit"},
    {TMisbehaviourKind::HandledAccessViolation, "handled-access-violation"},
};

#ifdef _WIN32
// An exception code of no system's own, for one that cannot be continued.
constexpr unsigned long NoncontinuableCode = 0xE0564C4Du;
// FAST_FAIL_FATAL_APP_EXIT, the code the Microsoft runtime's abort() fails fast with.
constexpr unsigned FastFailFatalAppExit = 7;
#endif

// In the first page, which no process maps: the one access violation the library handles reads
// where the others write.
constexpr uintptr_t UnmappedAddress = 0x10;

[[noreturn]] void RaiseWithoutInstruction(TMisbehaviourKind kind)
{
#ifdef _WIN32
    RaiseException(kind == TMisbehaviourKind::InPageError ? EXCEPTION_IN_PAGE_ERROR
                                                          : NoncontinuableCode,
                   EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
    (void)kind;
    std::raise(SIGBUS);
#endif
    std::abort();
}

[[noreturn]] void NeverReturn()
{
    for (;;) {
#ifdef _WIN32
        Sleep(INFINITE);
#else
        pause();
#endif
    }
}

// Each level keeps a frame the compiler may neither drop nor share, and calls the next through a
// pointer it cannot see through, and uses the frame after that call returns: so the recursion
// stays a recursion, never a loop, and runs until the stack is gone.
using TDescend = unsigned (*)(unsigned depth);
unsigned Descend(unsigned depth);
TDescend volatile descend = &Descend;

unsigned Descend(unsigned depth)
{
    volatile unsigned char frame[1024];
    frame[0] = static_cast<unsigned char>(depth);
    frame[sizeof frame - 1] = frame[0];
    return descend(depth + 1) + frame[sizeof frame - 1];
}

[[noreturn]] void OverflowTheStack()
{
    descend(0);
    std::abort();
}

[[noreturn]] void FailFast()
{
#ifdef _WIN32
    // The instruction __fastfail compiles to, with the code in ecx, on x86 and x64 alike. Windows
    // ends the process there and then, past every handler in it.
    asm volatile("int $0x29" ::"c"(FastFailFatalAppExit) : "memory");
#endif
    std::abort();
}

#ifdef _WIN32
void RaiseAndHandleAccessViolation()
{
    // kernel32 reads the address inside a handler of its own and reports the fault as "bad".
    (void)IsBadReadPtr(reinterpret_cast<const void *>(UnmappedAddress), 4);
}
#else
// The handler before ours, for the whole time ours is in; a fault of another thread meanwhile is
// none of ours and goes to it.
struct sigaction before;
// Volatile, so that the compiler keeps their stores before the faulting read, where the handler
// looks for them.
sigjmp_buf *volatile landing = nullptr;
volatile pthread_t lander;

void Land(int, siginfo_t *, void *)
{
    if (landing && pthread_equal(pthread_self(), lander))
        siglongjmp(*const_cast<sigjmp_buf *>(landing), 1);
    // The faulting instruction runs again on return, and meets the handler it would have met.
    sigaction(SIGSEGV, &before, nullptr);
}

// On its own, so that nothing of the caller's lives across the jump back.
void ReadUnmapped()
{
    sigjmp_buf here;
    if (sigsetjmp(here, 1) == 0) {
        lander = pthread_self();
        landing = &here;
        // Through a variable, or the compiler sees a constant address and refuses the read.
        volatile uintptr_t address = UnmappedAddress;
        (void)*reinterpret_cast<const volatile uint32_t *>(address);
    }
    landing = nullptr;
}

void RaiseAndHandleAccessViolation()
{
    struct sigaction ours = {};
    ours.sa_sigaction = &Land;
    // SA_NODEFER: the jump leaves the handler, and sigsetjmp's saved mask is what counts then.
    ours.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&ours.sa_mask);
    if (sigaction(SIGSEGV, &ours, &before) != 0)
        return;
    ReadUnmapped();
    sigaction(SIGSEGV, &before, nullptr);
}
#endif

} // namespace

const char *MisbehaviourName(TMisbehaviourKind kind)
{
    for (const TNamed &named : Names)
        if (named.Kind == kind)
            return named.Name;
    return "?";
}

bool MisbehaviourByName(const std::string &name, TMisbehaviourKind &kind)
{
    for (const TNamed &named : Names)
        if (name == named.Name) {
            kind = named.Kind;
            return true;
        }
    return false;
}

void DoMisbehave(TMisbehaviourKind kind, uint32_t exitStatus)
{
    switch (kind) {
    case TMisbehaviourKind::AccessViolation:
        asm volatile("movl $0, 0x10" ::: "memory");
        break;
    case TMisbehaviourKind::PrivilegedInstruction:
        asm volatile("hlt");
        break;
    case TMisbehaviourKind::IllegalInstruction:
        asm volatile("ud2");
        break;
    case TMisbehaviourKind::DivideByZero:
        asm volatile("xorl %%ecx, %%ecx\n\tdivl %%ecx" ::: "eax", "ecx", "edx");
        break;
    case TMisbehaviourKind::InPageError:
    case TMisbehaviourKind::Noncontinuable:
        RaiseWithoutInstruction(kind);
    case TMisbehaviourKind::Hang:
        NeverReturn();
    case TMisbehaviourKind::StackOverflow:
        OverflowTheStack();
    case TMisbehaviourKind::FailFast:
        FailFast();
    case TMisbehaviourKind::Exit:
        std::exit(static_cast<int>(exitStatus));
    case TMisbehaviourKind::HandledAccessViolation:
        RaiseAndHandleAccessViolation();
        return;
    }
    // Nothing contained the fault and let it go on.
    std::abort();
}

void Wait(uint32_t milliseconds)
{
#ifdef _WIN32
    Sleep(milliseconds);
#else
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal the program handles cuts a sleep short; the rest is still owed.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
#endif
}

} // namespace sim
