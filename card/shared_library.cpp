#include "shared_library.h"

#ifdef _WIN32
#include "Utf16.h"

#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zavel_ox952 {

#ifdef _WIN32
TLibrary OpenLibrary(const std::string &path, std::string &reason)
{
    HMODULE library =
        LoadLibraryExW(Widen(path).c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library)
        reason = SystemMessage(GetLastError());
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
