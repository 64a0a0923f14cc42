#pragma once

// The 32-bit installer once installed on 64-bit Windows too, into Program Files (x86). The 64-bit
// installer removes that install, but not a ZAVEL_OX952.DLL the user had put beside it, which no
// installer put there. The program never looks for the library in that folder, so a user who
// finds the box saying the library is missing would look for it in vain: the box names that file,
// for the user to move it beside the program. It is only looked at, never loaded nor read: nothing
// in that folder is the program's any more.

#include <string>

namespace zavel_ox952 {

// 64-bit Windows: the folder the 32-bit installer installed into, as the user finds it in
// Explorer. Empty elsewhere, and when Windows cannot name Program Files (x86).
std::string EarlierInstallFolder();

// That folder's ZAVEL_OX952.DLL, when a file is there; empty otherwise.
std::string LibraryLeftByEarlierInstall();

// The binding's tests plant a library in a Program Files (x86) of their own; empty for the one
// Windows names. No program calls it.
void SetProgramFilesX86ForTests(const std::string &folder);

} // namespace zavel_ox952
