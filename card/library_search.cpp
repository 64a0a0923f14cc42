#include "library_search.h"

#include "shared_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zavel_ox952 {

bool SearchPathReachesCurrentDirectory(const std::string &libraryPath)
{
    if (libraryPath.empty())
        return false;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = libraryPath.find_first_of(":;", start);
        const std::string entry = libraryPath.substr(start, end - start);
        if (entry.empty() || entry.front() != '/')
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

#ifdef _WIN32
TLibraryChoice ChooseLibrary(const std::string &fileName)
{
    if (HasSafeLibrarySearch()) {
        using TSetDefaultDllDirectories = BOOL(WINAPI *)(DWORD);
        const auto setDefaultDllDirectories =
            reinterpret_cast<TSetDefaultDllDirectories>(reinterpret_cast<void *>(
                GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                 LOAD_LIBRARY_SEARCH_SYSTEM32);
        return {fileName, {}};
    }
    // Windows XP, Vista and an unpatched 7: the same two places, looked at by the program, and
    // the file opened by its full path. The empty DLL folder takes the current folder out of the
    // search for what the library itself loads.
    SetDllDirectoryW(L"");
    const std::string besideProgram = ExecutableFolder() + "\\" + fileName;
    const std::string inSystemFolder = SystemFolder() + "\\" + fileName;
    if (!IsRegularFile(besideProgram) && IsRegularFile(inSystemFolder))
        return {inSystemFolder, {}};
    // Missing there too: the program's folder is the one named first.
    return {besideProgram, {}};
}
#else
namespace {

bool FileExists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

} // namespace

TLibraryChoice ChooseLibrary(const std::string &fileName)
{
    const std::string directory = ExecutableFolder();
    if (!directory.empty() && FileExists(directory + "/" + fileName))
        return {directory + "/" + fileName, {}};

    // The loader took its copy of LD_LIBRARY_PATH when the process started; the program changes
    // nothing in its environment, so this is the same value.
    const char *libraryPath = std::getenv("LD_LIBRARY_PATH");
    if (libraryPath && SearchPathReachesCurrentDirectory(libraryPath))
        return {{},
                "not beside the executable, and the system's library search is not made because "
                "LD_LIBRARY_PATH=\"" +
                    std::string(libraryPath) +
                    "\" has an empty or relative entry, which would make it look in the current "
                    "directory"};
    return {fileName, {}};
}
#endif

} // namespace zavel_ox952
