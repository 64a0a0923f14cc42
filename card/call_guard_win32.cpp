/*
 * Ends a library call at the fault that occurs in it by rewriting the faulting thread's saved
 * registers, and puts fault codes and addresses into words. Prepare arms the guard before a call
 * by clearing the flag and noting the calling thread; the thunk then fills the stack pointer slot
 * while its call runs. Handler acts only on that thread and while that slot is set: it records the
 * exception and resumes the thread at the thunk's recovery label. The caller learns the outcome
 * from EndGuardedCall or from RunGuarded's result. This state is global, so guarded calls must
 * neither overlap nor nest.
 */
#include "call_guard.h"

#include "Utf16.h"
#include "guarded_call.h"

#include <windows.h>

#include <cstdio>

namespace zavel_ox952 {

namespace {

// What the handler and the thunk share. One thread at a time calls the library.
uintptr_t resumeStackPointer = 0; // set by the thunk while its call runs
// Needed because a vectored handler is called for exceptions of every thread in the process.
volatile DWORD guardedThread = 0;
volatile bool faulted = false;
// Holds this call's fault only while `faulted` is set; Prepare does not clear it.
TCallFault caught;

// Exceptions languages raise to throw and catch their own: MSVC's C++, GCC's, Delphi's.
bool IsLanguageThrow(DWORD code)
{
    return code == 0xE06D7363u || code == 0x20474343u || code == 0x0EEDFADEu || code == 0x0EEDFACEu;
}

// Breakpoints and single steps match no case and normally lack the noncontinuable flag, so they
// pass on to a debugger or other handler.
bool EndsTheCall(const EXCEPTION_RECORD &record)
{
    switch (record.ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
        return true;
    default:
        break;
    }
    // MSVC raises a C++ throw as noncontinuable, so without the exclusion the flag alone would cut
    // off a library's own try and catch.
    return (record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) &&
           !IsLanguageThrow(record.ExceptionCode);
}

LONG CALLBACK Handler(EXCEPTION_POINTERS *pointers)
{
    // A zero slot means the thunk has no call running, so the fault is left to the handlers that
    // follow.
    if (resumeStackPointer == 0 || GetCurrentThreadId() != guardedThread ||
        !EndsTheCall(*pointers->ExceptionRecord))
        return EXCEPTION_CONTINUE_SEARCH;
    caught = {static_cast<uint32_t>(pointers->ExceptionRecord->ExceptionCode),
              reinterpret_cast<uintptr_t>(pointers->ExceptionRecord->ExceptionAddress)};
    faulted = true;
    CONTEXT &context = *pointers->ContextRecord;
#if defined(__x86_64__)
    // Moving the stack pointer back to the thunk's frame drops the library's frames without
    // unwinding: their destructors do not run, and locks they held stay held.
    context.Rsp = resumeStackPointer;
    context.Rip = reinterpret_cast<DWORD64>(&Ox952GuardedCallRecovery);
#else
    context.Esp = resumeStackPointer;
    context.Eip = reinterpret_cast<DWORD>(&Ox952ObservedCallRecovery);
#endif
    // The direction flag, as every call expects it.
    context.EFlags &= ~0x400u;
    // Disarmed before the thread resumes, so that a fault after recovery is not taken for one
    // inside the call.
    resumeStackPointer = 0;
    return EXCEPTION_CONTINUE_EXECUTION;
}

void Prepare()
{
    // Registered once, at the first guarded call. The 1 puts it at the front of the vectored
    // handlers, which Windows asks before any frame-based handler.
    static const PVOID handler = AddVectoredExceptionHandler(1, &Handler);
    (void)handler;
    faulted = false;
    guardedThread = GetCurrentThreadId();
}

} // namespace

#if OX952_OBSERVED_CALLS
uintptr_t *BeginGuardedCall()
{
    Prepare();
    return &resumeStackPointer;
}

bool EndGuardedCall(TCallFault &fault)
{
    // The flag stays set until the next Prepare, so the answer must be fetched before another call
    // begins.
    if (!faulted)
        return false;
    fault = caught;
    return true;
}
#else
bool RunGuarded(void (*body)(void *), void *context, TCallFault &fault)
{
    Prepare();
    // A zero result means the thunk came back through its recovery label, and `caught` is then
    // filled in.
    if (Ox952GuardedCall(body, context, &resumeStackPointer))
        return true;
    fault = caught;
    return false;
}
#endif

std::string FaultName(uint32_t code)
{
    struct TNamed
    {
        DWORD Code;
        const char *Name;
    };
    static const TNamed names[] = {
        {EXCEPTION_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION"},
        {EXCEPTION_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION"},
        {EXCEPTION_ILLEGAL_INSTRUCTION, "EXCEPTION_ILLEGAL_INSTRUCTION"},
        {EXCEPTION_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {EXCEPTION_INT_OVERFLOW, "EXCEPTION_INT_OVERFLOW"},
        {EXCEPTION_IN_PAGE_ERROR, "EXCEPTION_IN_PAGE_ERROR"},
        {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
        {EXCEPTION_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT"},
        {EXCEPTION_FLT_DENORMAL_OPERAND, "EXCEPTION_FLT_DENORMAL_OPERAND"},
        {EXCEPTION_FLT_DIVIDE_BY_ZERO, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
        {EXCEPTION_FLT_INEXACT_RESULT, "EXCEPTION_FLT_INEXACT_RESULT"},
        {EXCEPTION_FLT_INVALID_OPERATION, "EXCEPTION_FLT_INVALID_OPERATION"},
        {EXCEPTION_FLT_OVERFLOW, "EXCEPTION_FLT_OVERFLOW"},
        {EXCEPTION_FLT_STACK_CHECK, "EXCEPTION_FLT_STACK_CHECK"},
        {EXCEPTION_FLT_UNDERFLOW, "EXCEPTION_FLT_UNDERFLOW"},
        {EXCEPTION_NONCONTINUABLE_EXCEPTION, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
        {EXCEPTION_STACK_OVERFLOW, "EXCEPTION_STACK_OVERFLOW"},
        // What a fail-fast ends a process with, a detected buffer overrun or not.
        {0xC0000409u, "STATUS_STACK_BUFFER_OVERRUN"},
        {0xC0000374u, "STATUS_HEAP_CORRUPTION"},
    };
    // A code outside the table gives an empty name, and the caller still has FaultCodeText for it.
    for (const TNamed &named : names)
        if (named.Code == code)
            return named.Name;
    return {};
}

std::string FaultCodeText(uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

std::string FaultLocation(uintptr_t address)
{
    char offset[32];
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH] = {};
    // The first flag makes the second argument an address instead of a name; the other takes no
    // reference, so there is nothing to free.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(address), &module) &&
        GetModuleFileNameW(module, path, MAX_PATH) > 0) {
        const std::string file = Narrow(path);
        // A module handle is its load address: with the module at 0x10000000, address 0x10001A2B
        // becomes +0x1A2B.
        std::snprintf(
            offset, sizeof offset, "+0x%llX",
            static_cast<unsigned long long>(address - reinterpret_cast<uintptr_t>(module)));
        return file.substr(file.find_last_of("\\/") + 1) + offset;
    }
    std::snprintf(offset, sizeof offset, "0x%llX", static_cast<unsigned long long>(address));
    return offset;
}

} // namespace zavel_ox952
