#include "earlier_install.h"

#include "shared_library.h"

#ifdef _WIN32
#include "Utf16.h"

#include <windows.h>

#include <shlobj.h>
#endif

namespace zavel_ox952 {

namespace {

std::string programFilesX86ForTests;

#ifdef _WIN32
// Program Files (x86) as the shell names it, the same to a 64-bit and a 32-bit process. shell32 is
// loaded here, on the way to a box, rather than imported: it would be loaded at every start of
// every program and host, with much of Windows' user interface behind it. It comes by full path
// from the system folder of this process's bitness. SHGetFolderPathW is in every Windows the
// programs run on.
std::string ProgramFilesX86()
{
    if (!programFilesX86ForTests.empty())
        return programFilesX86ForTests;
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    const HMODULE shell = LoadLibraryExW((std::wstring(system, length) + L"\\shell32.dll").c_str(),
                                         nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!shell)
        return {};
    using TGetFolderPath = HRESULT(WINAPI *)(HWND, int, HANDLE, DWORD, LPWSTR);
    std::string folder;
    wchar_t path[MAX_PATH];
    if (auto getFolderPath = reinterpret_cast<TGetFolderPath>(
            reinterpret_cast<void (*)()>(GetProcAddress(shell, "SHGetFolderPathW"))))
        if (SUCCEEDED(
                getFolderPath(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, path)))
            folder = Narrow(path);
    FreeLibrary(shell);
    return folder;
}
#endif

} // namespace

void SetProgramFilesX86ForTests(const std::string &folder)
{
    programFilesX86ForTests = folder;
}

#ifdef _WIN32
std::string EarlierInstallFolder()
{
    // 32-bit Windows has no Program Files (x86), and its own installs stay where they are.
    if (Wow64Folder().empty())
        return {};
    const std::string programFiles = ProgramFilesX86();
    // The installer's folder is the product's name (packaging/vlm3307q-uart-config.wxs).
    return programFiles.empty() ? std::string() : programFiles + "\\" VLM_PRODUCT_NAME;
}

std::string LibraryLeftByEarlierInstall()
{
    const std::string folder = EarlierInstallFolder();
    if (folder.empty())
        return {};
    const std::string file = folder + "\\ZAVEL_OX952.DLL";
    return IsRegularFile(file) ? file : std::string();
}
#else
std::string EarlierInstallFolder()
{
    return {};
}

std::string LibraryLeftByEarlierInstall()
{
    return {};
}
#endif

} // namespace zavel_ox952
