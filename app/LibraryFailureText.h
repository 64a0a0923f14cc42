#pragma once

// The message box a window shows when the card library did not bind, or stopped being called in a
// call that faulted or that it cannot make: which library, where it was looked for or where it
// faulted, and why, in words a user can act on.

#include "bind_failure.h"

#include <string>

// The box's text, in UTF-8 (paragraphs separated by an empty line).
std::string LibraryFailureText(const zavel_ox952::TBindFailure &failure);

// The zip of the Windows program for the given bitness: VLM3307Q_UART_config-1.02-win32.zip.
std::string WindowsZipName(int bits);
