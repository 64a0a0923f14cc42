#pragma once

// Windows only. The program's texts and paths are UTF-8; the W functions take UTF-16.

#include <string>

std::wstring Widen(const std::string &text);
std::string Narrow(const std::wstring &text);

// The system's own text for an error code (GetLastError), without its line break and full stop,
// so it can stand inside a sentence. Its inserts are never filled from arguments; "%1", the only
// one the loader's texts have, names the file, and is replaced by `file` where one is given.
std::string SystemMessage(unsigned long code, const std::string &file = {});
