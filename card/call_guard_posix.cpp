#include "call_guard.h"

#include <dlfcn.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>

#include <cstdio>

namespace zavel_ox952 {

namespace {

const int GuardedSignals[] = {SIGSEGV, SIGILL, SIGFPE, SIGBUS};

// Where the calling thread's library call began, while it is inside one.
thread_local sigjmp_buf *activeCall = nullptr;
thread_local TCallFault caught;

struct sigaction previous[NSIG];

uintptr_t InstructionAddress(void *context, const siginfo_t *info)
{
    (void)info;
#if defined(__x86_64__) && defined(REG_RIP)
    return static_cast<uintptr_t>(static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__) && defined(REG_EIP)
    return static_cast<uintptr_t>(static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_EIP]);
#else
    (void)context;
    return reinterpret_cast<uintptr_t>(info->si_addr);
#endif
}

void Handler(int signal, siginfo_t *info, void *context)
{
    if (sigjmp_buf *call = activeCall) {
        activeCall = nullptr;
        caught = {static_cast<uint32_t>(signal), InstructionAddress(context, info)};
        siglongjmp(*call, 1);
    }
    // Not in a library call: whatever handled the signal before does.
    const struct sigaction &before = previous[signal];
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
        before.sa_sigaction(signal, info, context);
        return;
    }
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL &&
        before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
        return;
    }
    sigaction(signal, &before, nullptr);
    // A faulting instruction faults again as it runs again; a signal that was sent is sent again.
    if (info->si_code <= 0)
        raise(signal);
}

// The handler stays in front of whatever the program (or a test framework) installed since; that
// one is kept to pass on faults outside library calls to.
void Install()
{
    struct sigaction action = {};
    action.sa_sigaction = &Handler;
    // Not blocked while handled, so that the jump back leaves the thread's mask as it was.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : GuardedSignals) {
        struct sigaction current = {};
        sigaction(signal, nullptr, &current);
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &Handler)
            continue;
        sigaction(signal, &action, &previous[signal]);
    }
}

} // namespace

bool RunGuarded(void (*body)(void *), void *context, TCallFault &fault)
{
    Install();
    sigjmp_buf call;
    if (sigsetjmp(call, 0) != 0) {
        fault = caught;
        return false;
    }
    activeCall = &call;
    body(context);
    activeCall = nullptr;
    return true;
}

std::string FaultName(uint32_t code)
{
    switch (code) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGBUS:
        return "SIGBUS";
    case SIGABRT:
        return "SIGABRT";
    default:
        break;
    }
    return {};
}

std::string FaultCodeText(uint32_t code)
{
    return std::to_string(code);
}

std::string FaultLocation(uintptr_t address)
{
    char text[32];
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(address), &info) && info.dli_fname && info.dli_fbase) {
        const std::string path = info.dli_fname;
        std::snprintf(text, sizeof text, "+0x%zX",
                      static_cast<size_t>(address - reinterpret_cast<uintptr_t>(info.dli_fbase)));
        return path.substr(path.find_last_of('/') + 1) + text;
    }
    std::snprintf(text, sizeof text, "0x%zX", static_cast<size_t>(address));
    return text;
}

} // namespace zavel_ox952
