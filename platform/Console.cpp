#include "Console.h"

#ifdef _WIN32
#include "Utf16.h"
#include <windows.h>
#else
#include <cstdio>
#endif

#ifdef _WIN32

namespace {

// The code page a pipe or file is read in: the console's, or the OEM one where the process has
// none (as when started detached).
UINT PipeCodePage()
{
    const UINT console = GetConsoleOutputCP();
    return console != 0 ? console : GetOEMCP();
}

std::string Encoded(const std::wstring &text, UINT codePage)
{
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return Narrow(text);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// A console takes \n; a pipe or file gets the \r\n that Windows programs read as a line's end.
std::wstring WithCarriageReturns(const std::wstring &text)
{
    std::wstring lines;
    for (wchar_t c : text) {
        if (c == L'\n')
            lines += L'\r';
        lines += c;
    }
    return lines;
}

} // namespace

void Write(TStream stream, const std::string &utf8)
{
    HANDLE handle = GetStdHandle(stream == TStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || utf8.empty())
        return;
    const std::wstring text = Widen(utf8);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        DWORD written = 0;
        WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string bytes = Encoded(WithCarriageReturns(text), PipeCodePage());
    DWORD written = 0;
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

#else

void Write(TStream stream, const std::string &utf8)
{
    FILE *file = stream == TStream::Output ? stdout : stderr;
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    std::fflush(file);
}

#endif
