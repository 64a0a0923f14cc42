#pragma once

// Which file the binding opens when the program gives no path, so that it never comes from the
// current directory.

#include <string>

namespace zavel_ox952 {

struct TLibraryChoice
{
    std::string Path;    // what to open; empty when nothing may be opened
    std::string Refusal; // why nothing may be opened
};

// Windows: the bare file name, which OpenLibrary looks up only in the executable's folder and
// System32 (and the library's own dependencies too, from here on). On a Windows without that
// search (HasSafeLibrarySearch): the file beside the executable, else the one in the system folder
// of the program's bitness, by full path, with the current folder out of the search for what the
// library loads.
// Linux: the file beside the executable by absolute path; else the bare name for the dynamic
// loader's search, unless LD_LIBRARY_PATH would take that search into the current directory.
TLibraryChoice ChooseLibrary(const std::string &fileName);

// Whether the dynamic loader would read an entry of this LD_LIBRARY_PATH against the current
// directory: an empty entry (as a trailing ':' gives) or one not beginning with '/'. The loader
// separates entries by ':' and ';', and ignores an empty value altogether.
bool SearchPathReachesCurrentDirectory(const std::string &libraryPath);

} // namespace zavel_ox952
