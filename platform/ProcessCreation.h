#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

// CreateProcessW, tried again while it fails with ERROR_INTERNAL_ERROR, three times in all: Wine,
// on a busy machine, now and then ends a new process inside its own start, before any of the
// program has run, so a start tried again is safe. `commandLine` is given afresh to each try, as
// CreateProcessW may write into it. GetLastError() says why the last try failed.
BOOL CreateProcessOverWineHiccups(const wchar_t *application, const std::wstring &commandLine,
                                  BOOL inheritHandles, DWORD flags, const wchar_t *folder,
                                  STARTUPINFOW *startup, PROCESS_INFORMATION *started);
#endif
