/*
 * Builds a quoted command line, starts the program from it and, in RunToEnd, waits for the end and
 * takes the time. StartProcess reads the clock right before the creation call, so opening NUL and
 * quoting the arguments are not part of the figure. A null hProcess tells RunToEnd that nothing
 * started; otherwise it owns both handles and closes them.
 */
#include "ProcessStart.h"

#include "Clock.h"
#include "Utf16.h"

namespace {

// The quoting CommandLineToArgvW and the C runtime undo.
std::wstring Quoted(const std::wstring &argument)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: there they are doubled and one more escapes
        // the quote, so a\"b becomes a\\\"b. Before other characters they stay single, as in
        // C:\dir.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

} // namespace

std::wstring CommandLine(const std::string &program, const std::vector<std::string> &arguments)
{
    std::wstring commandLine = Quoted(Widen(program));
    for (const std::string &argument : arguments)
        commandLine += L" " + Quoted(Widen(argument));
    return commandLine;
}

TProcessStart StartProcess(const std::string &program, const std::vector<std::string> &arguments,
                           bool discardOutput)
{
    const std::wstring path = Widen(program);
    // Keeps the last separator: C:\a\b.exe gives C:\a\.
    const std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
    const std::wstring commandLine = CommandLine(program, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE nul = INVALID_HANDLE_VALUE;
    if (discardOutput) {
        // TRUE makes the handle inheritable, without which the child could not use it.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nul;
        startup.hStdOutput = nul;
        startup.hStdError = nul;
    }
    TProcessStart start;
    start.AtMs = NowMs();
    const BOOL created = CreateProcessOverWineHiccups(path.c_str(), commandLine, discardOutput, 0,
                                                      folder.c_str(), &startup, &start.Process);
    // Read before CloseHandle, which may overwrite it, and put back below for the caller.
    const DWORD error = GetLastError();
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    if (!created) {
        start.Process = {};
        SetLastError(error);
    }
    return start;
}

TTimedRun RunToEnd(const std::string &program, const std::vector<std::string> &arguments,
                   bool keepOutput)
{
    TTimedRun run;
    const TProcessStart start = StartProcess(program, arguments, !keepOutput);
    const HANDLE process = start.Process.hProcess;
    if (!process)
        return run;
    DWORD exitCode = 1;
    // The time is taken only for exit status 0; after a timeout or another status WallMs stays 0.
    if (WaitForSingleObject(process, 120000) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process, &exitCode) && exitCode == 0) {
        run.WallMs = NowMs() - start.AtMs;
        run.Succeeded = true;
    } else {
        // Ends a program that outlasted the wait; one that has already exited is not affected.
        TerminateProcess(process, 1);
    }
    CloseHandle(start.Process.hThread);
    CloseHandle(process);
    return run;
}
