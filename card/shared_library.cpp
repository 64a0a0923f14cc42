#include "shared_library.h"

#ifdef _WIN32
#include "Utf16.h"

#include <windows.h>

#include <cstdio>
#else
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#endif

namespace zavel_ox952 {

#ifdef _WIN32
namespace {
bool safeSearchHidden = false;
} // namespace

bool HasSafeLibrarySearch()
{
    // Looked up, not imported: Windows refuses to start a program that imports a function it
    // lacks.
    return !safeSearchHidden &&
           GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
}

void HideSafeLibrarySearchForTest(bool hide)
{
    safeSearchHidden = hide;
}

TLibrary OpenLibrary(const std::string &path, std::string &reason)
{
    const bool bareName = path.find_first_of("\\/") == std::string::npos;
    HMODULE library = nullptr;
    if (HasSafeLibrarySearch())
        library =
            LoadLibraryExW(Widen(path).c_str(), nullptr,
                           LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    else if (bareName) {
        // Without the confined search a bare name would reach the current folder and PATH.
        reason = path + ": not opened by a bare name on a Windows without a safe library search";
        return nullptr;
    } else
        // The library's own dependencies are then looked for in its folder first;
        // ChooseLibrary took the current folder out of the search.
        library = LoadLibraryExW(Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library)
        reason = SystemMessage(GetLastError(), path);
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

namespace {
std::string ModulePath(HMODULE module)
{
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return Narrow(path);
}
} // namespace

std::string LibraryFilePath(TLibrary library)
{
    return ModulePath(static_cast<HMODULE>(library));
}

std::string ExecutableFolder()
{
    const std::string program = ModulePath(nullptr);
    return program.substr(0, program.find_last_of("\\/"));
}

namespace {
std::string FolderFrom(UINT(WINAPI *get)(LPWSTR, UINT))
{
    wchar_t folder[MAX_PATH];
    const UINT length = get(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? Narrow(std::wstring(folder, length)) : std::string();
}

bool IsWow64()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}
} // namespace

// A 32-bit program on 64-bit Windows sees SysWOW64 under the name System32; the user, whose
// Explorer shows the real folders, has to put the 32-bit DLL into SysWOW64, so that is its name.
std::string SystemFolder()
{
    return FolderFrom(IsWow64() ? GetSystemWow64DirectoryW : GetSystemDirectoryW);
}

// 32-bit Windows has no SysWOW64, and says so by failing.
std::string Wow64Folder()
{
    return FolderFrom(GetSystemWow64DirectoryW);
}

std::string NativeSystemFolder()
{
    return FolderFrom(GetSystemDirectoryW);
}

std::string NativeSystemFolderToRead()
{
    return IsWow64() ? FolderFrom(GetWindowsDirectoryW) + "\\Sysnative" : NativeSystemFolder();
}

bool IsRegularFile(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadFileHead(const std::string &path, size_t bytes)
{
    std::FILE *file = _wfopen(Widen(path).c_str(), L"rb");
    if (!file)
        return {};
    std::string head(bytes, '\0');
    head.resize(std::fread(head.data(), 1, bytes, file));
    std::fclose(file);
    return head;
}
#else
bool HasSafeLibrarySearch()
{
    return false;
}

void HideSafeLibrarySearchForTest(bool) {}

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

std::string LibraryFilePath(TLibrary library)
{
    link_map *map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    return map->l_name;
}

std::string ExecutableFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string executable(path, static_cast<size_t>(length));
    return executable.substr(0, executable.rfind('/'));
}

std::string SystemFolder()
{
    return {};
}

std::string Wow64Folder()
{
    return {};
}

std::string NativeSystemFolder()
{
    return {};
}

std::string NativeSystemFolderToRead()
{
    return {};
}

bool IsRegularFile(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ReadFileHead(const std::string &path, size_t bytes)
{
    std::ifstream file(path, std::ios::binary);
    std::string head(bytes, '\0');
    file.read(head.data(), static_cast<std::streamsize>(bytes));
    head.resize(static_cast<size_t>(file.gcount()));
    return head;
}
#endif

} // namespace zavel_ox952
