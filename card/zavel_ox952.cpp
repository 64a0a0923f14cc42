#include "zavel_ox952.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <climits>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zavel_ox952 {

namespace {

TEntryPoints bound{};
bool isBound = false;

#ifdef _WIN32
using TLibrary = HMODULE;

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

TLibrary OpenLibrary(const std::string &path, std::string &reason)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring widePath(length > 0 ? length : 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, widePath.data(), length);
    // A bare name is looked up in the executable's folder and then System32, never in the
    // current directory or along PATH.
    TLibrary library =
        LoadLibraryExW(widePath.c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library)
        reason = LastErrorText();
    return library;
}

void *FindFunction(TLibrary library, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(library, name));
}

std::string MissingFunctionReason()
{
    return LastErrorText();
}
#else
using TLibrary = void *;

TLibrary OpenLibrary(const std::string &path, std::string &reason)
{
    TLibrary library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        reason = dlerror();
    return library;
}

void *FindFunction(TLibrary library, const char *name)
{
    dlerror();
    return dlsym(library, name);
}

std::string MissingFunctionReason()
{
    const char *reason = dlerror();
    return reason ? reason : "symbol not found";
}

std::string ExecutableDirectory()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    std::string executable(path, static_cast<size_t>(length));
    return executable.substr(0, executable.rfind('/'));
}

bool FileExists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}
#endif

template <typename TFunction>
bool Resolve(TLibrary library, const char *name, TFunction &function, std::string &reason)
{
    function = reinterpret_cast<TFunction>(FindFunction(library, name));
    if (!function)
        reason = std::string("missing function ") + name + ": " + MissingFunctionReason();
    return function != nullptr;
}

bool BindOpened(TLibrary library, std::string &reason)
{
    TEntryPoints entry{};
    const bool complete = Resolve(library, "OX952_CardsInSystem", entry.CardsInSystem, reason) &&
                          Resolve(library, "OX952_Card_DID", entry.Card_DID, reason) &&
                          Resolve(library, "OX952_Card_BUS", entry.Card_BUS, reason) &&
                          Resolve(library, "OX952_Card_SLOT", entry.Card_SLOT, reason) &&
                          Resolve(library, "OX952_Open", entry.Open, reason) &&
                          Resolve(library, "OX952_Close", entry.Close, reason) &&
                          Resolve(library, "OX952_BAR11_BaseAdr", entry.BAR11_BaseAdr, reason) &&
                          Resolve(library, "OX952_BAR13_BaseAdr", entry.BAR13_BaseAdr, reason) &&
                          Resolve(library, "OX952_MemWrite", entry.MemWrite, reason) &&
                          Resolve(library, "OX952_MemRead", entry.MemRead, reason);
    if (complete)
        Bind(entry);
    return complete;
}

bool Fail(const std::string &file, const std::string &reason, std::string &error)
{
    error = "cannot bind the card library " + file + ": " + reason;
    return false;
}

} // namespace

#ifdef _WIN32
const char *const LibraryFileName = "ZAVEL_OX952.DLL";
#else
const char *const LibraryFileName = "libzavel_ox952.so";
#endif

void Bind(const TEntryPoints &entryPoints)
{
    bound = entryPoints;
    isBound = true;
}

void Unbind()
{
    bound = TEntryPoints{};
    isBound = false;
}

bool IsBound()
{
    return isBound;
}

bool BindLibraryFile(const std::string &path, std::string &error)
{
    Unbind();
    std::string reason;
    TLibrary library = OpenLibrary(path, reason);
    if (!library)
        return Fail(path, reason, error);
    // The library stays loaded for the rest of the run, as the bound functions live in it.
    if (!BindOpened(library, reason))
        return Fail(path, reason, error);
    return true;
}

bool BindLibrary(std::string &error)
{
#ifdef _WIN32
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    return BindLibraryFile(LibraryFileName, error);
#else
    // The executable's own folder first, by absolute path; then the system's library search
    // (which never looks in the current directory).
    const std::string besideExecutable = ExecutableDirectory() + "/" + LibraryFileName;
    return BindLibraryFile(FileExists(besideExecutable) ? besideExecutable : LibraryFileName,
                           error);
#endif
}

uint32_t OX952_CardsInSystem(uint32_t *count)
{
    return isBound ? bound.CardsInSystem(count) : NotBound;
}

uint32_t OX952_Card_DID(uint32_t card, uint32_t *id)
{
    return isBound ? bound.Card_DID(card, id) : NotBound;
}

uint32_t OX952_Card_BUS(uint32_t card, uint32_t *bus)
{
    return isBound ? bound.Card_BUS(card, bus) : NotBound;
}

uint32_t OX952_Card_SLOT(uint32_t card, uint32_t *slot)
{
    return isBound ? bound.Card_SLOT(card, slot) : NotBound;
}

uint32_t OX952_Open(uint32_t card, uint32_t mode)
{
    return isBound ? bound.Open(card, mode) : NotBound;
}

uint32_t OX952_Close(uint32_t card)
{
    return isBound ? bound.Close(card) : NotBound;
}

uint32_t OX952_BAR11_BaseAdr(uint32_t card, uint32_t *base, uint32_t *second)
{
    return isBound ? bound.BAR11_BaseAdr(card, base, second) : NotBound;
}

uint32_t OX952_BAR13_BaseAdr(uint32_t card, uint32_t *base, uint32_t *second)
{
    return isBound ? bound.BAR13_BaseAdr(card, base, second) : NotBound;
}

uint32_t OX952_MemWrite(uint32_t base, uint32_t offset, uint32_t value)
{
    return isBound ? bound.MemWrite(base, offset, value) : NotBound;
}

uint32_t OX952_MemRead(uint32_t base, uint32_t offset)
{
    return isBound ? bound.MemRead(base, offset) : NotBound;
}

} // namespace zavel_ox952
