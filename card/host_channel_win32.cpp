#include "host_channel.h"

#include "ProcessCreation.h"
#include "Utf16.h"

#include <cstdlib>
#include <new>
#include <windows.h>

namespace zavel_ox952::host {

namespace {

std::string Reason(const std::string &what, DWORD error)
{
    return what + ": " + SystemMessage(error, {}) + " (" + std::to_string(error) + ")";
}

std::string HandleText(HANDLE handle)
{
    return std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
}

HANDLE HandleOf(const std::string &text)
{
    return reinterpret_cast<HANDLE>(
        static_cast<uintptr_t>(std::strtoull(text.c_str(), nullptr, 10)));
}

// A job that ends the host when the program ends, however it ends, and ends it quietly, without
// Windows' error reporting, when the library leaves an exception unhandled.
HANDLE JobEndingWithThisProcess()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// How a host that has ended ended: its exit code, an exception's where one ended it.
THostEnd EndOf(void *process)
{
    DWORD status = 0;
    GetExitCodeProcess(static_cast<HANDLE>(process), &status);
    THostEnd end;
    end.Status = status;
    return end;
}

void Close(void *&handle)
{
    if (handle)
        CloseHandle(static_cast<HANDLE>(handle));
    handle = nullptr;
}

} // namespace

TProgramChannel::~TProgramChannel()
{
    if (process && !ended)
        Kill();
    if (block)
        UnmapViewOfFile(block);
    Close(mapping);
    Close(requestEvent);
    Close(replyEvent);
    Close(process);
    Close(job);
}

bool TProgramChannel::Start(const std::string &hostFile, std::string &error)
{
    // Inherited by the host alone; unnamed, so that no other process can open them.
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0,
                                 sizeof(TChannelBlock), nullptr);
    requestEvent = CreateEventW(&inherited, FALSE, FALSE, nullptr);
    replyEvent = CreateEventW(&inherited, FALSE, FALSE, nullptr);
    HANDLE self = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                    SYNCHRONIZE, TRUE, 0);
    if (!mapping || !requestEvent || !replyEvent || !self) {
        error = Reason("cannot make the channel to the card host", GetLastError());
        if (self)
            CloseHandle(self);
        return false;
    }
    void *view = MapViewOfFile(static_cast<HANDLE>(mapping), FILE_MAP_ALL_ACCESS, 0, 0,
                               sizeof(TChannelBlock));
    if (!view) {
        error = Reason("cannot map the channel to the card host", GetLastError());
        CloseHandle(self);
        return false;
    }
    block = new (view) TChannelBlock();
    block->Magic = ChannelMagic;
    block->InFlight = NoFunction;

    const std::wstring commandLine =
        L"\"" + Widen(hostFile) + L"\" " +
        Widen("--mapping=" + HandleText(mapping) + " --request=" + HandleText(requestEvent) +
              " --reply=" + HandleText(replyEvent) + " --program=" + HandleText(self) +
              " --program-id=" + std::to_string(GetCurrentProcessId()));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // What the library prints goes where the program's errors go, never into its results.
    HANDLE errors = nullptr;
    const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    if (standardError && standardError != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), standardError, GetCurrentProcess(), &errors, 0, TRUE,
                        DUPLICATE_SAME_ACCESS)) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = errors;
        startup.hStdError = errors;
    }
    PROCESS_INFORMATION started = {};
    // Wine, on a busy machine, now and then fails a start with an internal error: the new process
    // ended inside Wine's own start, before the loader ran any of the host. Being suspended until
    // then, the host has touched nothing, so the start is tried again.
    const BOOL created = CreateProcessOverWineHiccups(Widen(hostFile).c_str(), commandLine, TRUE,
                                                      CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                                                      &startup, &started);
    const DWORD startError = GetLastError();
    CloseHandle(self);
    if (errors)
        CloseHandle(errors);
    // No later child of the program's inherits them.
    SetHandleInformation(static_cast<HANDLE>(mapping), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(static_cast<HANDLE>(requestEvent), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(static_cast<HANDLE>(replyEvent), HANDLE_FLAG_INHERIT, 0);
    if (!created) {
        error = Reason("cannot start " + hostFile, startError);
        return false;
    }
    job = JobEndingWithThisProcess();
    // Where Windows refuses a job inside the program's own, the host still ends with the program:
    // it waits on the program's handle.
    if (job && !AssignProcessToJobObject(static_cast<HANDLE>(job), started.hProcess))
        Close(job);
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    process = started.hProcess;
    return true;
}

void TProgramChannel::Post()
{
    block->Requests.fetch_add(1);
    if (block->HostSleeps.exchange(0))
        SetEvent(static_cast<HANDLE>(requestEvent));
}

TProgramChannel::TWait TProgramChannel::WaitForReply(uint32_t reply,
                                                     std::chrono::milliseconds slice)
{
    if (SpinFor(std::chrono::microseconds(50), [&] { return Reached(block->Replies, reply); }))
        return TWait::Replied;
    const auto until = std::chrono::steady_clock::now() + slice;
    for (;;) {
        block->ProgramSleeps.store(1);
        DWORD woken = WAIT_TIMEOUT;
        if (!Reached(block->Replies, reply)) {
            const HANDLE handles[2] = {static_cast<HANDLE>(replyEvent),
                                       static_cast<HANDLE>(process)};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            woken = WaitForMultipleObjects(2, handles, FALSE,
                                           static_cast<DWORD>(left.count() > 0 ? left.count() : 0));
        }
        block->ProgramSleeps.store(0);
        if (Reached(block->Replies, reply))
            return TWait::Replied;
        if (woken == WAIT_OBJECT_0 + 1) {
            end = EndOf(process);
            ended = true;
            return TWait::HostEnded;
        }
        if (std::chrono::steady_clock::now() >= until)
            return TWait::TimeUp;
    }
}

THostEnd TProgramChannel::HowHostEnded()
{
    return end;
}

void TProgramChannel::Kill()
{
    if (!process || ended)
        return;
    TerminateProcess(static_cast<HANDLE>(process), 1);
    // A host stuck in a driver's call ends only when the driver lets the call go, which may be
    // never: the program goes on without it after a while, and the job ends it with the program.
    if (WaitForSingleObject(static_cast<HANDLE>(process),
                            static_cast<DWORD>(host::KillWait.count())) == WAIT_OBJECT_0)
        end = EndOf(process);
    ended = true;
}

void TProgramChannel::Stop(std::chrono::milliseconds grace)
{
    if (!process || ended)
        return;
    block->Kind = static_cast<uint32_t>(TRequestKind::Quit);
    Post();
    if (WaitForSingleObject(static_cast<HANDLE>(process), static_cast<DWORD>(grace.count())) ==
        WAIT_OBJECT_0) {
        end = EndOf(process);
        ended = true;
        return;
    }
    Kill();
}

bool THostChannel::Attach(const std::vector<std::string> &arguments, std::string &error)
{
    const HANDLE mapping = HandleOf(ArgumentValue(arguments, "--mapping"));
    requestEvent = HandleOf(ArgumentValue(arguments, "--request"));
    replyEvent = HandleOf(ArgumentValue(arguments, "--reply"));
    program = HandleOf(ArgumentValue(arguments, "--program"));
    if (!mapping || !requestEvent || !replyEvent || !program) {
        error = "the card host is started by the program only";
        return false;
    }
    void *view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(TChannelBlock));
    CloseHandle(mapping);
    if (!view) {
        error = Reason("cannot map the channel", GetLastError());
        return false;
    }
    block = static_cast<TChannelBlock *>(view);
    if (block->Magic != ChannelMagic) {
        error = "the channel is not the program's";
        return false;
    }
    block->HostBits = static_cast<uint32_t>(sizeof(void *) * 8);
    return true;
}

void THostChannel::WaitForRequest(uint32_t request)
{
    if (SpinFor(std::chrono::microseconds(200), [&] { return Reached(block->Requests, request); }))
        return;
    for (;;) {
        block->HostSleeps.store(1);
        DWORD woken = WAIT_TIMEOUT;
        if (!Reached(block->Requests, request)) {
            const HANDLE handles[2] = {static_cast<HANDLE>(requestEvent),
                                       static_cast<HANDLE>(program)};
            woken = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        }
        block->HostSleeps.store(0);
        if (Reached(block->Requests, request))
            return;
        // The program has ended: so does the host, without the library's shutdown code, which
        // nobody waits for any more.
        if (woken == WAIT_OBJECT_0 + 1 || woken == WAIT_FAILED)
            TerminateProcess(GetCurrentProcess(), 0);
    }
}

void THostChannel::Reply()
{
    block->Replies.fetch_add(1);
    if (block->ProgramSleeps.exchange(0))
        SetEvent(static_cast<HANDLE>(replyEvent));
}

} // namespace zavel_ox952::host
