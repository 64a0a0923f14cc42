/*
 * Starts a process through CreateProcessW, looping only while the failure is one worth another try
 * and handing back the last try's result.
 */
#include "ProcessCreation.h"

BOOL CreateProcessOverWineHiccups(const wchar_t *application, const std::wstring &commandLine,
                                  BOOL inheritHandles, DWORD flags, const wchar_t *folder,
                                  STARTUPINFOW *startup, PROCESS_INFORMATION *started)
{
    BOOL created = FALSE;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::wstring writable = commandLine;
        created = CreateProcessW(application, writable.data(), nullptr, nullptr, inheritHandles,
                                 flags, nullptr, folder, startup, started);
        // Success, or any other error such as a file not found, ends the loop at once.
        if (created || GetLastError() != ERROR_INTERNAL_ERROR)
            break;
    }
    return created;
}
