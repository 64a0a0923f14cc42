// vlm3307q-uart: the window's card operations from a command line, for scripts. Results go to
// standard output; standard error stays empty on success (with -v it holds the window's status
// texts) and says why on failure. The exit status is in ExitStatus.h.

#include "Arguments.h"
#include "CardLock.h"
#include "Commands.h"
#include "Console.h"
#include "ExitStatus.h"
#include "LibraryFailureText.h"
#include "MemoryControls.h"
#include "Output.h"
#include "card_host.h"
#include "host_choice.h"
#include "zavel_ox952.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include "Utf16.h"
#include <windows.h>
#endif
#ifdef VLM_TEST_BUILD
#include "TestCardLock.h"
#include "wait.h"
#include <chrono>
#include <csignal>
#include <thread>
#endif

namespace {

using zavel_ox952::TBindFailure;
using zavel_ox952::TBindFailureKind;

const char *const InternalErrorText = "Vnitřní chyba programu: ";

#ifdef VLM_TEST_BUILD
// The tests' way to a program killed in the middle of its work on a card: at the wait
// VLM_TEST_DIE_AT_WAIT counts (1 the first) it ends at once, as at a kill.
int waitsToDeath = 0;

void WaitOrDie(uint32_t milliseconds)
{
    if (--waitsToDeath == 0) {
#ifdef _WIN32
        TerminateProcess(GetCurrentProcess(), 137);
#else
        std::raise(SIGKILL);
#endif
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
#endif

const char *KindName(TBindFailureKind kind)
{
    switch (kind) {
    case TBindFailureKind::Missing:
        return "missing";
    case TBindFailureKind::OtherBitness:
        return "other-bitness";
    case TBindFailureKind::NotALibrary:
        return "not-a-library";
    case TBindFailureKind::MissingFunction:
        return "missing-function";
    case TBindFailureKind::SearchRefused:
        return "search-refused";
    case TBindFailureKind::UncallableConvention:
        return "uncallable-convention";
    case TBindFailureKind::LibraryFault:
        return "library-fault";
    case TBindFailureKind::LibraryTimeout:
        return "library-timeout";
    case TBindFailureKind::HostFailed:
        return "host-failed";
    case TBindFailureKind::Other:
        break;
    }
    return "other";
}

// The window's box text as paragraphs: what failed, where it was looked for, why.
std::vector<std::string> FailureParagraphs(const TBindFailure &failure)
{
    std::vector<std::string> paragraphs;
    const std::string text = LibraryFailureText(failure);
    for (size_t start = 0;;) {
        const size_t end = text.find("\n\n", start);
        paragraphs.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return paragraphs;
        start = end + 2;
    }
}

// A call that ended the library's use: which and why, as the window's box says it.
void TellCallFailure(TOutcome &outcome)
{
    if (!outcome.CallFailure)
        return;
    const TBindFailure &failure = outcome.CallFailure->Failure;
    if (failure.Kind == TBindFailureKind::LibraryTimeout) {
        const std::vector<std::string> warnings = outcome.Warnings;
        outcome =
            CallTimedOut(std::chrono::milliseconds(failure.TimeoutMilliseconds), failure.Function);
        outcome.Warnings = warnings;
        return;
    }
    const std::vector<std::string> paragraphs = FailureParagraphs(failure);
    outcome.Details.insert(outcome.Details.end(), paragraphs.begin(), paragraphs.end());
    outcome.ErrorKind = KindName(failure.Kind);
    outcome.ErrorFunction = failure.Function;
    outcome.ExceptionCode = failure.ExceptionCodeText;
}

// Prints a finished command, or a refusal before any card was touched.
int Finish(const TParsedArguments &parsed, const TOutcome &outcome)
{
    const TRequest &request = parsed.Request;
    // With -v, what the calls showed of the library's names (32-bit Windows).
    if (request.Verbose)
        for (const std::string &note : zavel_ox952::ConventionNotes())
            Write(TStream::Errors, note + "\n");
    Write(TStream::Errors, ErrorsText(outcome, request.Verbose));
    if (request.Json)
        Write(TStream::Output, JsonResult(parsed.NamedCommand, outcome));
    // A failed command leaves standard output empty, so a script never takes half a result.
    else if (outcome.ExitStatus == exit_status::Done)
        Write(TStream::Output, TextResult(request.Command, outcome));
    return outcome.ExitStatus;
}

std::vector<TBoundFunction> BoundFunctions()
{
    std::vector<TBoundFunction> functions;
    TBindFailure stoppedBy;
    const bool stopped = zavel_ox952::CallsStopped(stoppedBy);
    for (const zavel_ox952::TObservedFunction &function : zavel_ox952::ObservedConventions()) {
        using TLastCall = zavel_ox952::TObservedFunction::TLastCall;
        const char *last = function.LastCall == TLastCall::Returned ? "returned"
                           : function.LastCall == TLastCall::EndedUse && stopped
                               ? KindName(stoppedBy.Kind)
                               : "not-called";
        functions.push_back({function.Function, function.ExportName, function.Convention, last,
                             function.LastResult});
    }
    return functions;
}

// What was bound, with no card call and no lock: a version query touches no hardware and never
// waits.
int ShowVersion(const TParsedArguments &parsed)
{
    TVersionReport report;
    report.Program = VLM_VERSION;
    report.BuildBits = zavel_ox952::BuildBits();
    TBindFailure failure;
    const bool bound = zavel_ox952::BindHostedLibrary(failure);
    report.HostBits = zavel_ox952::HostBits();
    if (bound) {
        report.Library = zavel_ox952::BoundLibraryPath();
        report.Functions = BoundFunctions();
    } else {
        report.LibraryError = FailureParagraphs(failure).back();
    }
    Write(TStream::Output, parsed.Request.Json ? VersionJson(report) : VersionText(report));
    return exit_status::Done;
}

// What --version tells, and what only a call shows: the discovery `list` makes (read-only, under
// the lock) calls what it can, so each function's convention is seen; and the lock's state.
int Diagnose(const TParsedArguments &parsed)
{
    TVersionReport report;
    report.Program = VLM_VERSION;
    report.BuildBits = zavel_ox952::BuildBits();
    report.Diagnosis = true;
    report.Lock.Name = platform::TCardLock::Name();
    TBindFailure failure;
    const bool bound = zavel_ox952::BindHostedLibrary(failure);
    report.HostBits = zavel_ox952::HostBits();
    if (!bound) {
        report.LibraryError = FailureParagraphs(failure).back();
        // The lock without the library: whether it can be had, at once.
        const platform::TCardLock lock(std::chrono::milliseconds(0));
        report.Lock.State = lock.Held()                                             ? "free"
                            : lock.Outcome() == platform::TCardLock::TOutcome::Busy ? "busy"
                                                                                    : "failed";
        if (!lock.Held()) {
            TMemoryControls controls;
            report.Lock.Message = TForm1(controls).CardLockRefused(lock).Status;
        } else if (platform::TCardLock::TakeInterruptedNotice()) {
            report.Warnings.push_back(TForm1::InterruptedHolderText);
        }
    } else {
        report.Library = zavel_ox952::BoundLibraryPath();
        TOutcome discovery = RunCommand(parsed.Request);
        report.Functions = BoundFunctions();
        report.Lock.State = discovery.ExitStatus == exit_status::CardBusy         ? "busy"
                            : discovery.ExitStatus == exit_status::CardLockFailed ? "failed"
                                                                                  : "free";
        if (report.Lock.State != "free")
            report.Lock.Message = discovery.Message;
        else
            report.Status = discovery.Status;
        report.Warnings = discovery.Warnings;
        // What the calls showed up to the one that ended the library's use, then the failure;
        // with --json the failure's object alone.
        if (discovery.CallFailure) {
            TellCallFailure(discovery);
            if (!parsed.Request.Json) {
                Write(TStream::Output, VersionText(report));
                return Finish(parsed, discovery);
            }
            Write(TStream::Errors, ErrorsText(discovery, parsed.Request.Verbose));
            Write(TStream::Output, DiagnosisFailureJson(report, discovery));
            return discovery.ExitStatus;
        }
    }
    std::string warnings;
    for (const std::string &warning : report.Warnings)
        warnings += warning + "\n";
    Write(TStream::Errors, warnings);
    Write(TStream::Output, parsed.Request.Json ? VersionJson(report) : VersionText(report));
    return exit_status::Done;
}

int RunParsed(const TParsedArguments &parsed)
{
    if (parsed.ExitStatus) {
        if (*parsed.ExitStatus == exit_status::Done) { // --help
            Write(TStream::Output, parsed.Output);
            return exit_status::Done;
        }
        TOutcome refused;
        refused.ExitStatus = *parsed.ExitStatus;
        // Its first line says what is wrong; the rest where to look.
        const size_t lineEnd = parsed.Message.find('\n');
        refused.Message = parsed.Message.substr(0, lineEnd);
        if (lineEnd != std::string::npos)
            refused.Details.push_back(parsed.Message.substr(lineEnd + 1));
        return Finish(parsed, refused);
    }
    zavel_ox952::SetCallTimeout(parsed.Request.CallTimeout);
    if (parsed.ShowVersion)
        return ShowVersion(parsed);
    if (parsed.Request.Command == TCommand::Diagnose)
        return Diagnose(parsed);
#ifdef VLM_TEST_BUILD
    // The tests' way to a fault no test can cause otherwise.
    if (const char *fault = std::getenv("VLM_TEST_INTERNAL_FAULT"))
        throw std::runtime_error(fault);
#endif

    TBindFailure failure;
    if (!zavel_ox952::BindHostedLibrary(failure)) {
        // A library whose loading outran --timeout is told as any call that did.
        if (failure.Kind == TBindFailureKind::LibraryTimeout)
            return Finish(parsed,
                          CallTimedOut(std::chrono::milliseconds(failure.TimeoutMilliseconds),
                                       failure.Function));
        TOutcome unbound;
        unbound.ExitStatus = exit_status::LibraryUnbound;
        std::vector<std::string> paragraphs = FailureParagraphs(failure);
        unbound.Message = paragraphs.front();
        unbound.Details.assign(paragraphs.begin() + 1, paragraphs.end());
        unbound.ErrorKind = KindName(failure.Kind);
        return Finish(parsed, unbound);
    }
    TOutcome outcome = RunCommand(parsed.Request);
    TellCallFailure(outcome);
    return Finish(parsed, outcome);
}

// Whatever was not foreseen ends here, told as such, rather than in abort(), whose exit status a
// script would read as one of the statuses above.
int Run(const std::vector<std::string> &arguments)
{
#ifdef VLM_TEST_BUILD
    platform::UseTestCardLock();
    if (const char *wait = std::getenv("VLM_TEST_DIE_AT_WAIT")) {
        waitsToDeath = std::atoi(wait);
        platform::SetSleepHook(&WaitOrDie);
    }
#endif
    TParsedArguments parsed;
    TOutcome failed;
    failed.ExitStatus = exit_status::InternalError;
    failed.ErrorKind = "internal";
    try {
        parsed = ParseArguments(arguments);
        return RunParsed(parsed);
    } catch (const std::exception &fault) {
        failed.Message = InternalErrorText + std::string(fault.what());
    } catch (...) {
        failed.Message = InternalErrorText + std::string("neznámá výjimka");
    }
    return Finish(parsed, failed);
}

} // namespace

#ifdef _WIN32
// The arguments arrive as UTF-16; the console's code page is left as the user has it.
int wmain(int argc, wchar_t *argv[])
{
    // The card host starts while the arguments are read.
    zavel_ox952::StartCardHost();
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Narrow(argv[i]));
    return Run(arguments);
}
#else
int main(int argc, char *argv[])
{
    // The card host starts while the arguments are read.
    zavel_ox952::StartCardHost();
    return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
