#pragma once

// Writes the program's UTF-8 texts where a script or a person reads them. On Windows a console
// gets UTF-16 and a pipe or file the console's output code page (the OEM code page without a
// console), as Windows' own console tools write, so PowerShell, `for /f` and findstr decode them
// as the user's console does; the console's code page is never changed. Elsewhere the bytes go
// out as they are (UTF-8).

#include <string>

enum class TStream
{
    Output,
    Errors,
};

void Write(TStream stream, const std::string &utf8);
