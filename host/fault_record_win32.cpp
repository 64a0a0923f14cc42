#include "fault_record.h"

#include "fault_words.h"

#include <cstring>
#include <windows.h>

namespace card_host {

namespace {

zavel_ox952::host::TChannelBlock *channel = nullptr;

// Reached only when no handler of the library's took the exception: the top-level filter runs
// after every frame's own.
LONG WINAPI Record(EXCEPTION_POINTERS *pointers)
{
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;
    if (channel && !channel->FaultRecorded.load()) {
        channel->FaultCode = code;
        const std::string where = zavel_ox952::FaultLocation(
            reinterpret_cast<uintptr_t>(pointers->ExceptionRecord->ExceptionAddress));
        std::strncpy(channel->FaultLocation, where.c_str(), sizeof channel->FaultLocation - 1);
        channel->FaultRecorded.store(1);
    }
    // Ended at once with the exception's code, before Windows' error reporting could show a box.
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void RecordFaultsIn(zavel_ox952::host::TChannelBlock &block)
{
    channel = &block;
    // No box of Windows' own for the host, whatever the library does: neither a critical-error
    // box nor error reporting's.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    using TWerSetFlags = HRESULT(WINAPI *)(DWORD);
    using TSetThreadStackGuarantee = BOOL(WINAPI *)(PULONG);
    if (auto werSetFlags = reinterpret_cast<TWerSetFlags>(
            reinterpret_cast<void (*)()>(GetProcAddress(kernel, "WerSetFlags"))))
        werSetFlags(4); // WER_FAULT_REPORTING_NO_UI
    // Room for the filter itself after a stack overflow.
    if (auto guarantee = reinterpret_cast<TSetThreadStackGuarantee>(
            reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadStackGuarantee")))) {
        ULONG bytes = 64 * 1024;
        guarantee(&bytes);
    }
    SetUnhandledExceptionFilter(&Record);
}

} // namespace card_host
