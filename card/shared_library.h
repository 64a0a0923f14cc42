#pragma once

// Opening a library file, finding names in it and releasing it, on Windows and on Linux.

#include <string>

namespace zavel_ox952 {

// An HMODULE on Windows, a dlopen handle elsewhere; null when nothing is open.
using TLibrary = void *;

// A path with a folder in it is opened as it is. A bare name is left to the system's search: on
// Windows only the executable's folder and System32, never the current directory or PATH; on
// Linux the dynamic loader's search (library_search.h says when the program avoids it).
// On a Windows without that search (HasSafeLibrarySearch) a bare name is refused, and a path is
// opened with its own folder first in the search for the library's dependencies.
TLibrary OpenLibrary(const std::string &path, std::string &reason);

// Windows: whether Windows can confine the library search to the executable's folder and
// System32 (SetDefaultDllDirectories: Windows 8, or 7 with KB2533623); Windows XP, Vista and an
// unpatched 7 cannot. False elsewhere.
bool HasSafeLibrarySearch();
// For the tests: the binding behaves as on a Windows without that search while set.
void HideSafeLibrarySearchForTest(bool hide);

// Null when the library exports no such name.
void *FindExport(TLibrary library, const std::string &name);

void CloseLibrary(TLibrary library);

// The file an open library was loaded from.
std::string LibraryFilePath(TLibrary library);

// What the binding tells a user about a library that did not load: the program's own folder,
// Windows' system folder that holds DLLs of this program's bitness (empty elsewhere), the folder
// that holds 32-bit DLLs on 64-bit Windows (empty on 32-bit Windows and elsewhere), and a file's
// first bytes (empty when it cannot be read).
std::string ExecutableFolder();
std::string SystemFolder();
std::string Wow64Folder();
// The 64-bit System32 by the name the user knows it, and the path by which this process reads
// it: Sysnative from a 32-bit program under WOW64, which System32 would take to SysWOW64. Both
// empty elsewhere than on Windows.
std::string NativeSystemFolder();
std::string NativeSystemFolderToRead();
bool IsRegularFile(const std::string &path);
std::string ReadFileHead(const std::string &path, size_t bytes);

} // namespace zavel_ox952
