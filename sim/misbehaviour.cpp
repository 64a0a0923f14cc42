#include "misbehaviour.h"

#include <csignal>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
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
};

#ifdef _WIN32
// An exception code of no system's own, for one that cannot be continued.
constexpr unsigned long NoncontinuableCode = 0xE0564C4Du;
#endif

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

void DoMisbehave(TMisbehaviourKind kind)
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
    }
    // Nothing contained the fault and let it go on.
    std::abort();
}

} // namespace sim
