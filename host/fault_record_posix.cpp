#include "fault_record.h"

#include "fault_words.h"

#include <csignal>
#include <cstring>
#include <ucontext.h>

namespace card_host {

namespace {

zavel_ox952::host::TChannelBlock *channel = nullptr;

// The faults an instruction of the library raises; an abort the library makes is told by the
// signal its process ends with.
constexpr int RecordedSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// Its own stack, so that a stack overflow is recorded too.
alignas(16) char alternateStack[64 * 1024];

uintptr_t InstructionAddress(void *context, [[maybe_unused]] siginfo_t *info)
{
#if defined(__x86_64__)
    return static_cast<uintptr_t>(static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<uintptr_t>(static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_EIP]);
#else
    (void)context;
    return reinterpret_cast<uintptr_t>(info->si_addr);
#endif
}

void Record(int signal, siginfo_t *info, void *context)
{
    if (channel && !channel->FaultRecorded.load()) {
        channel->FaultCode = static_cast<uint32_t>(signal);
        const std::string where = zavel_ox952::FaultLocation(InstructionAddress(context, info));
        std::strncpy(channel->FaultLocation, where.c_str(), sizeof channel->FaultLocation - 1);
        channel->FaultRecorded.store(1);
    }
    // The handler is reset: the fault happens again on return, or the signal raised is delivered
    // once this returns, and ends the host as it would have without this.
    std::raise(signal);
}

} // namespace

void RecordFaultsIn(zavel_ox952::host::TChannelBlock &block)
{
    channel = &block;
    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = &Record;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : RecordedSignals)
        sigaction(signal, &action, nullptr);
}

} // namespace card_host
