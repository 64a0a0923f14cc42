#pragma once

// Opening a library file, finding names in it and releasing it, on Windows and on Linux.

#include <string>

namespace zavel_ox952 {

// An HMODULE on Windows, a dlopen handle elsewhere; null when nothing is open.
using TLibrary = void *;

// A path with a folder in it is opened as it is. A bare name is left to the system's search: on
// Windows only the executable's folder and System32, never the current directory or PATH; on
// Linux the dynamic loader's search (library_search.h says when the program avoids it).
TLibrary OpenLibrary(const std::string &path, std::string &reason);

// Null when the library exports no such name.
void *FindExport(TLibrary library, const std::string &name);

void CloseLibrary(TLibrary library);

} // namespace zavel_ox952
