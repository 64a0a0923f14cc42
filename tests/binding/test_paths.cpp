#include "test_paths.h"

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

std::string BesideTestProgram(const std::string &fileName)
{
    return (std::filesystem::path(TestProgramPath()).parent_path() / fileName).string();
}

} // namespace

#ifdef _WIN32
std::string TestProgramPath()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, length)).string();
}

// Windows builds keep the program, its library and the test libraries in one folder.
std::string SimulatedLibraryPath()
{
    return BesideTestProgram("ZAVEL_OX952.DLL");
}

std::string FormLibraryPath(const std::string &row)
{
    return BesideTestProgram("ox952_" + row + ".dll");
}

bool IsLoaded(const std::string &path)
{
    return GetModuleHandleW(std::filesystem::path(path).wstring().c_str()) != nullptr;
}
#else
std::string TestProgramPath()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Outside the test program's folder, which must hold no card library.
std::string SimulatedLibraryPath()
{
    return SIM_LIBRARY;
}

std::string FormLibraryPath(const std::string &row)
{
    return BesideTestProgram("ox952_" + row + ".so");
}

bool IsLoaded(const std::string &path)
{
    void *library = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}
#endif
