/*
 * Names a Windows exception code from a fixed table, prints it in hex and resolves a code address
 * to its module. The three functions share no state. FaultLocation asks the loader which module
 * holds the address and gives its file name with the offset from its base, which stays the same
 * wherever the module was loaded; if either query fails it falls back to the bare address.
 */
#include "fault_words.h"

#include "Utf16.h"

#include <windows.h>

#include <cstdio>

namespace zavel_ox952 {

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
    for (const TNamed &named : names)
        if (named.Code == code)
            return named.Name;
    return {};
}

std::string FaultCodeText(uint32_t code)
{
    char text[16];
    // Zero-padded to eight digits, so 5 becomes 0x00000005; with the terminator that takes 11 of
    // the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

std::string FaultLocation(uintptr_t address)
{
    char offset[32];
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH] = {};
    // FROM_ADDRESS makes the call read its second argument as an address inside a module instead
    // of a name; UNCHANGED_REFCOUNT takes no reference, so there is no handle to release
    // afterwards.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(address), &module) &&
        GetModuleFileNameW(module, path, MAX_PATH) > 0) {
        const std::string file = Narrow(path);
        // A module's handle is its load address: 0x10001A2B in one loaded at 0x10000000 gives
        // +0x1A2B.
        std::snprintf(
            offset, sizeof offset, "+0x%llX",
            static_cast<unsigned long long>(address - reinterpret_cast<uintptr_t>(module)));
        return file.substr(file.find_last_of("\\/") + 1) + offset;
    }
    std::snprintf(offset, sizeof offset, "0x%llX", static_cast<unsigned long long>(address));
    return offset;
}

} // namespace zavel_ox952
