/*
 * Turns a signal number and a code address into text on Linux, with dladdr finding the module an
 * address lies in.
 */
#include "fault_words.h"

#include <dlfcn.h>
#include <signal.h>

#include <cstdio>

namespace zavel_ox952 {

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
        // For a path without a slash find_last_of gives npos, and npos + 1 is 0, so the whole name
        // is kept.
        return path.substr(path.find_last_of('/') + 1) + text;
    }
    std::snprintf(text, sizeof text, "0x%zX", static_cast<size_t>(address));
    return text;
}

} // namespace zavel_ox952
