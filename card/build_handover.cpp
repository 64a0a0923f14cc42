#include "build_handover.h"

#include "build_choice.h"

#ifdef _WIN32
#include "Utf16.h"
#include "shared_library.h"

#include <windows.h>
#endif

namespace zavel_ox952 {

int BuildBits()
{
    return static_cast<int>(sizeof(void *) * 8);
}

#ifndef _WIN32
THandover HandOverWhenTheOtherBuildBinds()
{
    return {};
}

bool WasHandedOver()
{
    return false;
}

std::vector<TLibraryPlace> PlacesBothBuildsLook()
{
    return {};
}

bool HandoverFailure(TBindFailure &)
{
    return false;
}
#else
namespace {

const wchar_t *const HandedOverVariable = L"VLM3307Q_UART_HANDED_OVER";
const char *const LibraryName = "ZAVEL_OX952.DLL";

// A handover that was needed and could not be made: the file only the other build can load, and
// why that build did not run.
bool handoverFailed = false;
TBindFailure handoverFailure;

// What lies at `file`; a 32-bit process reads the 64-bit System32 through `readAs`.
TLibraryPlace Look(const std::string &folder, int lookerBits, const std::string &readFolder = {})
{
    TLibraryPlace place;
    place.File = folder + "\\" + LibraryName;
    place.LookerBits = lookerBits;
    const std::string read = (readFolder.empty() ? folder : readFolder) + "\\" + LibraryName;
    place.Exists = IsRegularFile(read);
    if (place.Exists)
        place.Image = InspectLibraryImage(ReadFileHead(read, 4096), TImageFormat::Pe);
    return place;
}

struct TSearches
{
    std::vector<TLibraryPlace> Own;
    std::vector<TLibraryPlace> Other; // empty on 32-bit Windows
};

// Each build looks in the program's folder, then in the system folder of its bitness; on 64-bit
// Windows the 32-bit build's is SysWOW64, which it sees under the name System32, and the 64-bit
// System32 it reads only as Sysnative. 32-bit Windows has no SysWOW64, and no other build.
TSearches Searches()
{
    const std::string programFolder = ExecutableFolder();
    const std::string sysWow64 = Wow64Folder();
    TSearches searches;
    if (BuildBits() == 64) {
        searches.Own = {Look(programFolder, 0), Look(SystemFolder(), 64)};
        searches.Other = {searches.Own.front(), Look(sysWow64, 32)};
    } else if (!sysWow64.empty()) {
        searches.Own = {Look(programFolder, 0), Look(sysWow64, 32)};
        searches.Other = {searches.Own.front(),
                          Look(NativeSystemFolder(), 64, NativeSystemFolderToRead())};
    } else {
        searches.Own = {Look(programFolder, 32), Look(SystemFolder(), 32)};
    }
    return searches;
}

std::wstring ExecutablePath()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// The command line's arguments as they came, after the program's own name, which the C runtime
// reads up to a closing quote, or else up to the first space or tab.
std::wstring ArgumentsOf(const wchar_t *commandLine)
{
    const wchar_t *rest = commandLine;
    if (*rest == L'"') {
        for (++rest; *rest && *rest != L'"'; ++rest) {
        }
        if (*rest)
            ++rest;
    } else {
        while (*rest && *rest != L' ' && *rest != L'\t')
            ++rest;
    }
    return rest;
}

// Inheritable copies of this process's standard handles, so the other build writes where this
// one would, a pipe or a file as much as the console.
struct TStandardHandles
{
    HANDLE Handles[3] = {nullptr, nullptr, nullptr};
    bool Any = false;

    TStandardHandles()
    {
        const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
        for (int i = 0; i < 3; ++i) {
            const HANDLE handle = GetStdHandle(which[i]);
            if (handle && handle != INVALID_HANDLE_VALUE &&
                DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &Handles[i], 0,
                                TRUE, DUPLICATE_SAME_ACCESS))
                Any = true;
            else
                Handles[i] = nullptr;
        }
    }
    ~TStandardHandles()
    {
        for (HANDLE handle : Handles)
            if (handle)
                CloseHandle(handle);
    }
    TStandardHandles(const TStandardHandles &) = delete;
    TStandardHandles &operator=(const TStandardHandles &) = delete;
};

// Ctrl+C and Ctrl+Break reach every process on the console; the other build acts on them and
// this one waits for its exit status.
BOOL WINAPI LeaveInterruptToTheOtherBuild(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// A job that ends the other build when this process ends, however it ends; null where Windows
// refuses one (a job of the caller's that allows none inside it), and then the other build only
// outlives a killed first one.
HANDLE JobEndingWithThisProcess()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// Runs the other build to its end; false with Windows' reason when it cannot be started.
bool RunOtherBuild(const std::wstring &program, uint32_t &exitStatus, std::string &reason)
{
    std::wstring commandLine = L"\"" + program + L"\"" + ArgumentsOf(GetCommandLineW());
    STARTUPINFOW startup;
    GetStartupInfoW(&startup);
    startup.cb = sizeof startup;
    startup.lpReserved = nullptr;
    startup.cbReserved2 = 0;
    startup.lpReserved2 = nullptr;
    const TStandardHandles handles;
    startup.dwFlags &= ~static_cast<DWORD>(STARTF_USESTDHANDLES);
    if (handles.Any) {
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = handles.Handles[0];
        startup.hStdOutput = handles.Handles[1];
        startup.hStdError = handles.Handles[2];
    }
    SetEnvironmentVariableW(HandedOverVariable, L"1");
    PROCESS_INFORMATION process = {};
    const BOOL started =
        CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, handles.Any,
                       CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    const DWORD startError = GetLastError();
    SetEnvironmentVariableW(HandedOverVariable, nullptr);
    if (!started) {
        reason =
            SystemMessage(startError, Narrow(program)) + " (" + std::to_string(startError) + ")";
        return false;
    }
    const HANDLE job = JobEndingWithThisProcess();
    if (job && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
    }
    SetConsoleCtrlHandler(LeaveInterruptToTheOtherBuild, TRUE);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    exitStatus = status;
    // The job's handle stays open until this process ends, which follows at once.
    return true;
}

// Each place once, this build's search first.
std::vector<TLibraryPlace> PlacesOf(const TSearches &searches)
{
    if (searches.Other.empty())
        return {};
    std::vector<TLibraryPlace> places = searches.Own;
    for (const TLibraryPlace &place : searches.Other)
        if (place.LookerBits != 0)
            places.push_back(place);
    return places;
}

} // namespace

bool WasHandedOver()
{
    static const bool handedOver = [] {
        wchar_t value[8];
        const DWORD length = GetEnvironmentVariableW(HandedOverVariable, value, 8);
        return length == 1 && value[0] == L'1';
    }();
    return handedOver;
}

std::vector<TLibraryPlace> PlacesBothBuildsLook()
{
    return PlacesOf(Searches());
}

THandover HandOverWhenTheOtherBuildBinds()
{
    if (WasHandedOver())
        return {};
    const TSearches searches = Searches();
    if (ChooseBuild(BuildBits(), searches.Own, searches.Other) != TBuildChoice::HandOver)
        return {};

    const std::wstring self = ExecutablePath();
    const size_t nameAt = self.find_last_of(L"\\/") + 1;
    const std::string otherName = OtherBuildFileName(Narrow(self.substr(nameAt)), BuildBits());
    const std::string folder = Narrow(self.substr(0, nameAt - 1));

    handoverFailure = TBindFailure{};
    handoverFailure.File = FirstFound(searches.Other)->File;
    handoverFailure.FileBits = FirstFound(searches.Other)->Image.Bits;
    handoverFailure.Places = PlacesOf(searches);
    handoverFailure.OtherProgram = otherName.empty() ? std::string() : folder + "\\" + otherName;

    // A 32-bit program packaged alone has no other build to start; the box names the package
    // that has one.
    THandover handover;
    if (!otherName.empty())
        handover.Ran = RunOtherBuild(Widen(handoverFailure.OtherProgram), handover.ExitStatus,
                                     handoverFailure.HandoverError);
    handoverFailed = !handover.Ran;
    return handover;
}

bool HandoverFailure(TBindFailure &failure)
{
    if (!handoverFailed)
        return false;
    failure.Kind = TBindFailureKind::OtherBitness;
    failure.File = handoverFailure.File;
    failure.FileBits = handoverFailure.FileBits;
    failure.Places = handoverFailure.Places;
    failure.OtherProgram = handoverFailure.OtherProgram;
    failure.HandoverError = handoverFailure.HandoverError;
    return true;
}
#endif

} // namespace zavel_ox952
