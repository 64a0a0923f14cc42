#include "shared_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zavel_ox952 {

#ifdef _WIN32
namespace {

std::string LastErrorText()
{
    const DWORD code = GetLastError();
    char *text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = text ? text : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

} // namespace

TLibrary OpenLibrary(const std::string &path, std::string &reason)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring widePath(length > 0 ? length : 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, widePath.data(), length);
    HMODULE library =
        LoadLibraryExW(widePath.c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library)
        reason = LastErrorText();
    return library;
}

void *FindExport(TLibrary library, const std::string &name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name.c_str()));
}

void CloseLibrary(TLibrary library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}
#else
TLibrary OpenLibrary(const std::string &path, std::string &reason)
{
    TLibrary library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        reason = dlerror();
    return library;
}

void *FindExport(TLibrary library, const std::string &name)
{
    return dlsym(library, name.c_str());
}

void CloseLibrary(TLibrary library)
{
    dlclose(library);
}
#endif

} // namespace zavel_ox952
