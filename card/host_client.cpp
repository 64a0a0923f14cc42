#include "host_client.h"

#include "card_host.h"
#include "failure_codec.h"
#include "fault_words.h"
#include "host_channel.h"
#include "host_choice.h"
#include "shared_library.h"
#include "zavel_ox952.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zavel_ox952 {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// How often a long call's waiter is told, and how long a call goes on before it is first told.
constexpr milliseconds WaitSlice{25};
constexpr milliseconds FirstTold{50};
// What the host gets to run the library's own shutdown code at the program's end.
constexpr milliseconds ShutdownGrace{1000};
// A report the host makes without calling the library.
constexpr milliseconds ReportLimit{10000};

struct THost
{
    host::TProgramChannel Channel;
    bool StartTried = false;
    bool Started = false;
    std::string HostFile;
    std::string StartError;
    THostChoice Choice;
    bool BindAsked = false;
    bool Bound = false;
    bool Gone = false;    // ended, by itself or by the program
    bool Stopped = false; // there, but its binding calls the library no more
    TBindFailure BindFailure;
    uint32_t Requests = 0;
    TBindFailure BoundFrom;
    host_client::TReport LastReport;
    milliseconds Timeout{60000};
    TCallWaiter *Waiter = nullptr;
};

std::unique_ptr<THost> &HostSlot()
{
    static std::unique_ptr<THost> host = std::make_unique<THost>();
    return host;
}

THost &Host()
{
    return *HostSlot();
}

std::string Seconds(milliseconds span)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::chrono::duration<double>(span).count());
    return text;
}

// What a call through the host comes to: Replied, or the host ended, or the time ran out (it is
// then ended). The waiter is told meanwhile.
host::TProgramChannel::TWait Await(const char *function, milliseconds limit)
{
    THost &host = Host();
    steady_clock::time_point began = steady_clock::now();
    uint32_t returned = host.Channel.Block().CallsReturned.load();
    for (;;) {
        const host::TProgramChannel::TWait waited =
            host.Channel.WaitForReply(host.Requests, WaitSlice);
        if (waited != host::TProgramChannel::TWait::TimeUp)
            return waited;
        // A request of many calls: the deadline is each one's.
        if (const uint32_t now = host.Channel.Block().CallsReturned.load(); now != returned) {
            returned = now;
            began = steady_clock::now();
        }
        const milliseconds waitedFor =
            std::chrono::duration_cast<milliseconds>(steady_clock::now() - began);
        if (limit.count() > 0 && waitedFor >= limit) {
            host.Channel.Kill();
            return host::TProgramChannel::TWait::TimeUp;
        }
        if (host.Waiter && waitedFor >= FirstTold)
            host.Waiter->StillWaiting(function, waitedFor);
    }
}

void Post(host::TRequestKind kind)
{
    THost &host = Host();
    host.Channel.Block().Kind = static_cast<uint32_t>(kind);
    host.Channel.Post();
    ++host.Requests;
}

std::string ReplyText()
{
    host::TChannelBlock &block = Host().Channel.Block();
    const uint32_t bytes = block.TextBytes < host::TextCapacity ? block.TextBytes : 0;
    return std::string(block.Text, bytes);
}

// The host ended while `function` ran in it: how, as far as it or Windows tells.
TBindFailure EndedIn(const std::string &function)
{
    THost &host = Host();
    host.Gone = true;
    TBindFailure failure = host.BoundFrom;
    failure.Kind = TBindFailureKind::LibraryFault;
    failure.Function = function;
    const host::TChannelBlock &block = host.Channel.Block();
    const host::THostEnd end = host.Channel.HowHostEnded();
    uint32_t code = 0;
    bool byException = false;
    if (block.FaultRecorded.load()) {
        code = block.FaultCode;
        byException = true;
        failure.FaultAddress = std::string(
            block.FaultLocation, strnlen(block.FaultLocation, sizeof block.FaultLocation));
    } else {
#ifdef _WIN32
        // An exit code of the kind NTSTATUS gives errors: the exception that ended the process.
        byException = (end.Status & 0xC0000000u) == 0xC0000000u;
#else
        byException = end.Signalled;
#endif
        code = end.Status;
    }
    const std::string library = failure.File.empty() ? failure.Library : failure.File;
    if (byException) {
        failure.ExceptionCode = code;
        failure.ExceptionName = FaultName(code);
        failure.ExceptionCodeText = FaultCodeText(code);
        failure.Error = "the card library " + library + " faulted in " + function + ": " +
                        (failure.ExceptionName.empty() ? "exception" : failure.ExceptionName) +
                        " (" + failure.ExceptionCodeText + ")" +
                        (failure.FaultAddress.empty() ? "" : " at " + failure.FaultAddress) +
                        "; no further calls are made into it";
    } else {
        failure.LibraryEndedProcess = true;
        failure.ProcessExitStatus = code;
        failure.Error = "the card library " + library + " ended its process in " + function +
                        " with status " + std::to_string(code) +
                        "; no further calls are made into it";
    }
    return failure;
}

TBindFailure TimedOut(const std::string &function, milliseconds limit)
{
    THost &host = Host();
    host.Gone = true;
    TBindFailure failure = host.BoundFrom;
    failure.Kind = TBindFailureKind::LibraryTimeout;
    failure.Function = function;
    failure.TimeoutMilliseconds = static_cast<uint32_t>(limit.count());
    failure.Error = "the card library " + (failure.File.empty() ? failure.Library : failure.File) +
                    " did not return from " + function + " within " + Seconds(limit) +
                    " s; its host was ended and no further calls are made into it";
    return failure;
}

// The library's loading, for a failure during the host's start.
#ifdef _WIN32
const char *const LoadingName = "DllMain";
#else
const char *const LoadingName = "dlopen";
#endif

TBindFailure NotStarted(const std::string &reason)
{
    const THost &host = Host();
    TBindFailure failure = host.Choice.OtherBitness;
    failure.Library = LibraryFileName;
    failure.ProgramFolder = ExecutableFolder();
    failure.ProgramBits = BuildBits();
#ifdef _WIN32
    failure.Search = TLibrarySearch::ProgramFolderThenSystem32;
    failure.SystemFolder = SystemFolder();
#else
    failure.Search = TLibrarySearch::ProgramFolderThenLoader;
#endif
    failure.Places = PlacesBothBuildsLook();
    if (failure.Kind == TBindFailureKind::OtherBitness) {
        // The library needs the host of the other bitness, and that one did not run.
        failure.OtherProgram = host.HostFile;
        failure.HandoverError = reason;
    } else {
        failure.Kind = TBindFailureKind::HostFailed;
        failure.File = host.HostFile;
        failure.SystemText = reason;
    }
    failure.Error = "cannot bind the card library " + failure.Library + ": its host " +
                    host.HostFile + " did not start: " + reason;
    return failure;
}

// The host's binding stopped calling the library with the call just made: why, as it told it.
bool StoppedInHost(TBindFailure &failure)
{
    THost &host = Host();
    if (!host.Channel.Block().Stopped)
        return false;
    host.Stopped = true;
    failure = DecodeFailure(ReplyText());
    return true;
}

// Puts the request filled in and waits for it: true once the host replied and its binding goes
// on; false with why when `function` did not return, its host ended, or the binding stopped.
bool Completed(host::TRequestKind kind, const char *function, TBindFailure &failure)
{
    THost &host = Host();
    Post(kind);
    switch (Await(function, host.Timeout)) {
    case host::TProgramChannel::TWait::Replied:
        return !StoppedInHost(failure);
    case host::TProgramChannel::TWait::TimeUp:
        failure = TimedOut(function, host.Timeout);
        return false;
    case host::TProgramChannel::TWait::HostEnded:
        break;
    }
    failure = EndedIn(function);
    return false;
}

std::string EndText(const host::THostEnd &end)
{
#ifdef _WIN32
    return "it ended with " + FaultCodeText(end.Status) +
           (FaultName(end.Status).empty() ? "" : " (" + FaultName(end.Status) + ")");
#else
    return end.Signalled
               ? "it ended by signal " + std::to_string(end.Status) +
                     (FaultName(end.Status).empty() ? "" : " (" + FaultName(end.Status) + ")")
               : "it ended with status " + std::to_string(end.Status);
#endif
}

void ParseReport(const std::string &text, host_client::TReport &report)
{
    report = {};
    for (const auto &[kind, rest] : TabbedLines(text)) {
        if (kind == "path")
            report.Path = rest;
        else if (kind == "note")
            report.Notes.push_back(rest);
        else if (kind == "function") {
            const size_t split = rest.find('\t');
            report.ExportNames.push_back(rest.substr(0, split));
            report.Conventions.push_back(split == std::string::npos ? "" : rest.substr(split + 1));
        }
    }
}

} // namespace

std::string HostFileName(int bits)
{
#ifdef _WIN32
    return "vlm3307q-card-host" + std::to_string(bits) + ".exe";
#else
    (void)bits;
    return "vlm3307q-card-host";
#endif
}

void StartCardHost()
{
    THost &host = Host();
    if (host.StartTried)
        return;
    host.StartTried = true;
    host.Choice = ChooseHost();
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    host.HostFile = ExecutableFolder() + separator + HostFileName(host.Choice.Bits);
    host.Started = host.Channel.Start(host.HostFile, host.StartError);
    if (!host.Started)
        return;
    static const bool endsAtExit = std::atexit(&EndCardHost) == 0;
    (void)endsAtExit;
    // The host binds at once, while the program goes on with its own start.
    Post(host::TRequestKind::Bind);
}

namespace {
bool AwaitBind(TBindFailure &failure);
}

bool BindThroughHost(TBindFailure &failure)
{
    StartCardHost();
    THost &host = Host();
    if (!host.BindAsked) {
        host.BindAsked = true;
        host.Bound = AwaitBind(host.BindFailure);
    }
    failure = host.Bound ? host.BoundFrom : host.BindFailure;
    return host.Bound;
}

namespace {

bool AwaitBind(TBindFailure &failure)
{
    THost &host = Host();
    if (!host.Started) {
        failure = NotStarted(host.StartError);
        return false;
    }
    switch (Await(LoadingName, host.Timeout)) {
    case host::TProgramChannel::TWait::Replied:
        break;
    case host::TProgramChannel::TWait::TimeUp:
        failure = TimedOut(LoadingName, host.Timeout);
        return false;
    case host::TProgramChannel::TWait::HostEnded:
        // A host whose library's loading faulted, or that never got as far as the library.
        if (host.Channel.Block().FaultRecorded.load()) {
            host.BoundFrom.Library = LibraryFileName;
            failure = EndedIn(LoadingName);
            return false;
        }
        host.Gone = true;
        failure = NotStarted(EndText(host.Channel.HowHostEnded()));
        return false;
    }
    const TBindFailure told = DecodeFailure(ReplyText());
    if (host.Channel.Block().Result != 1) {
        failure = told;
        host.Channel.Stop(ShutdownGrace);
        host.Gone = true;
        return false;
    }
    host.BoundFrom = told;
    return true;
}

} // namespace

int HostBits()
{
    const THost &host = Host();
    return host.Started ? host.Choice.Bits : 0;
}

void SetCallTimeout(std::chrono::milliseconds timeout)
{
    Host().Timeout = timeout;
}

std::chrono::milliseconds CallTimeout()
{
    return Host().Timeout;
}

void WaitWith(TCallWaiter *waiter)
{
    Host().Waiter = waiter;
}

void ForgetCardHost()
{
    EndCardHost();
    const milliseconds timeout = Host().Timeout;
    TCallWaiter *waiter = Host().Waiter;
    HostSlot() = std::make_unique<THost>();
    Host().Timeout = timeout;
    Host().Waiter = waiter;
}

void EndCardHost()
{
    THost &host = Host();
    if (!host.Started || host.Gone)
        return;
    host.Gone = true;
    host.Channel.Stop(ShutdownGrace);
}

namespace host_client {

bool Active()
{
    const THost &host = Host();
    return host.Bound && !host.Gone && !host.Stopped;
}

bool Call(TFunctionId function, uint32_t (&words)[MaxArguments], uint32_t &result,
          TBindFailure &failure)
{
    THost &host = Host();
    host::TChannelBlock &block = host.Channel.Block();
    block.Function = static_cast<uint32_t>(function);
    for (unsigned i = 0; i < MaxArguments; ++i)
        block.Words[i] = words[i];
    if (!Completed(host::TRequestKind::Call, ShapeOf(function).Plain, failure))
        return false;
    for (unsigned i = 0; i < MaxArguments; ++i)
        words[i] = block.Words[i];
    result = block.Result;
    return true;
}

bool ReadRepeatedly(uint32_t base, uint32_t offset, uint32_t count, uint32_t *values,
                    TBindFailure &failure)
{
    THost &host = Host();
    host::TChannelBlock &block = host.Channel.Block();
    block.Words[0] = base;
    block.Words[1] = offset;
    block.Words[2] = count;
    if (!Completed(host::TRequestKind::ReadRepeatedly, ShapeOf(TFunctionId::MemRead).Plain,
                   failure))
        return false;
    std::memcpy(values, block.Text, 4 * static_cast<size_t>(count));
    return true;
}

TReport Report()
{
    THost &host = Host();
    // A host whose binding stopped still tells what it saw up to then.
    if (!host.Bound || host.Gone)
        return host.LastReport;
    Post(host::TRequestKind::Report);
    switch (Await("", ReportLimit)) {
    case host::TProgramChannel::TWait::Replied:
        ParseReport(ReplyText(), host.LastReport);
        break;
    case host::TProgramChannel::TWait::TimeUp:
    case host::TProgramChannel::TWait::HostEnded:
        host.Gone = true;
        break;
    }
    return host.LastReport;
}

const TBindFailure &BoundFrom()
{
    return Host().BoundFrom;
}

} // namespace host_client

} // namespace zavel_ox952
