#pragma once

// The form's texts are UTF-8; the W functions take UTF-16.

#include <string>

std::wstring Widen(const std::string &text);
std::string Narrow(const std::wstring &text);
