/*
 * Starts a program with its standard streams on inheritable file handles, and after its end turns
 * the bytes in those files into UTF-8 text. The process handle is what the methods work through:
 * it is null if the start failed, Wait uses it once and sets waited, and the destructor closes it.
 * Copies of the handle are not possible, so it is closed once.
 */
#include "ChildRun.h"

#include "ProcessStart.h"
#include "Utf16.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// A file or pipe is read as a script reads it: in the console's output code page, or the OEM
// code page without a console; the child shares this process's console.
std::string Decoded(const std::string &bytes)
{
    if (bytes.empty())
        return {};
    const UINT console = GetConsoleOutputCP();
    const UINT codePage = console != 0 ? console : GetOEMCP();
    const int length = static_cast<int>(bytes.size());
    // The first call only measures, returning the number of UTF-16 units; the second fills a text
    // of that size. Empty input has returned above, because the function fails on a length of 0.
    const int size = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    std::wstring text(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), length, text.data(), size);
    return Narrow(text);
}

std::string FileText(const std::string &path)
{
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The console program ends its lines with \r\n.
    std::string lines;
    for (char c : text)
        if (c != '\r')
            lines += c;
    return Decoded(lines);
}

// The security attributes let a child inherit the handle, which it needs to use it as a standard
// stream. Failure gives INVALID_HANDLE_VALUE, not null, so callers must compare with that.
HANDLE InheritableFile(const std::string &path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(Widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

TRunningChild::TRunningChild(const std::string &program, const std::vector<std::string> &arguments,
                             const std::string &stem)
    : stem(stem)
{
    std::wstring commandLine = CommandLine(program, arguments);

    const HANDLE out = InheritableFile(stem + ".out", GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = InheritableFile(stem + ".err", GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE in = InheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION started{};
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
        CreateProcessOverWineHiccups(Widen(program).c_str(), commandLine, TRUE, 0, nullptr,
                                     &startup, &started)) {
        CloseHandle(started.hThread);
        // Kept open until the destructor, even after Wait: while the handle is open the exit code
        // can be read and the system does not reuse the id.
        process = started.hProcess;
        id = started.dwProcessId;
    }
    // The child has its own inherited handles, so this process closes its own whether or not the
    // start succeeded.
    for (HANDLE handle : {out, err, in})
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
}

TRunningChild::~TRunningChild()
{
    if (Started() && !waited) {
        Kill();
        Wait();
    }
    if (process)
        CloseHandle(process);
}

bool TRunningChild::Started() const
{
    return process != nullptr;
}

unsigned long TRunningChild::Id() const
{
    return id;
}

TChildResult TRunningChild::Wait()
{
    TChildResult result;
    if (!Started() || waited)
        return result;
    waited = true;
    WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    // Codes above the range of int turn negative: 0xC0000005 becomes -1073741819. A child ended by
    // Kill gives 137.
    if (GetExitCodeProcess(process, &status))
        result.ExitStatus = static_cast<int>(status);
    result.Output = FileText(stem + ".out");
    result.Errors = FileText(stem + ".err");
    return result;
}

bool TRunningChild::Running() const
{
    // A wait of 0 ms returns at once, and a timeout means the process has not ended.
    return Started() && !waited && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

void TRunningChild::Kill()
{
    // TerminateProcess may return before the process is gone, so call Wait after it where the end
    // itself matters.
    if (Started() && !waited)
        TerminateProcess(process, 137);
}

TChildResult RunChild(const std::string &program, const std::vector<std::string> &arguments,
                      const std::string &scratch)
{
    TRunningChild child(program, arguments, scratch + "\\std");
    return child.Wait();
}
