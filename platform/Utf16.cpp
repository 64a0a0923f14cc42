/*
 * Converts text between UTF-8 and UTF-16 with the Windows conversion functions, calling each
 * twice: once for the length, once to fill a string of that size. SystemMessage uses Narrow to
 * turn an error code into UTF-8 text.
 */
#include "Utf16.h"

#include <windows.h>

std::wstring Widen(const std::string &text)
{
    // The conversion call rejects a length of zero, so empty text returns before it.
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

std::string Narrow(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
    return narrow;
}

std::string SystemMessage(unsigned long code, const std::string &file)
{
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // The pointer stays null when the system has no text for the code.
    std::string message = text ? Narrow(text) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    // The search resumes after the inserted name, so a "%1" within that name cannot make the loop
    // run forever.
    if (!file.empty())
        for (size_t at = message.find("%1"); at != std::string::npos;
             at = message.find("%1", at + file.size()))
            message.replace(at, 2, file);
    return message;
}
