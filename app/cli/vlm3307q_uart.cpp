// vlm3307q-uart: the window's card operations from a command line, for scripts. Results go to
// standard output; standard error stays empty on success (with -v it holds the window's status
// texts) and says why on failure. The exit status is in ExitStatus.h.

#include "Arguments.h"
#include "CallWatch.h"
#include "Commands.h"
#include "Console.h"
#include "ExitStatus.h"
#include "LibraryFailureText.h"
#include "Output.h"
#include "zavel_ox952.h"

#include <string>
#include <vector>

#ifdef _WIN32
#include "Utf16.h"
#include <windows.h>
#endif

namespace {

using zavel_ox952::TBindFailure;
using zavel_ox952::TBindFailureKind;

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

int ShowVersion(const TParsedArguments &parsed)
{
    TVersionReport report;
    report.Program = VLM_VERSION;
    TBindFailure failure;
    if (zavel_ox952::BindLibrary(failure)) {
        report.Library = zavel_ox952::BoundLibraryPath();
        // A calling convention shows only in a call: the discovery `list` makes (read-only, under
        // the lock) calls what it can; the rest are reported as not yet called.
        TRequest discovery = parsed.Request;
        discovery.Command = TCommand::List;
        TOutcome discovered = RunCommand(discovery);
        for (const zavel_ox952::TObservedFunction &function : zavel_ox952::ObservedConventions())
            report.Functions.push_back(
                {function.Function, function.ExportName, function.Convention});
        // What the calls showed up to the one that ended the library's use, then the failure;
        // with --json the failure's object alone.
        if (discovered.CallFailure) {
            TellCallFailure(discovered);
            if (!parsed.Request.Json)
                Write(TStream::Output, VersionText(report));
            return Finish(parsed, discovered);
        }
    } else {
        report.LibraryError = FailureParagraphs(failure).back();
    }
    Write(TStream::Output, parsed.Request.Json ? VersionJson(report) : VersionText(report));
    return exit_status::Done;
}

int Run(const std::vector<std::string> &arguments)
{
    const TParsedArguments parsed = ParseArguments(arguments);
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
    const TCallWatch watch(parsed.Request.CallTimeout, parsed.NamedCommand, parsed.Request.Json);
    if (parsed.ShowVersion)
        return ShowVersion(parsed);

    TBindFailure failure;
    if (!zavel_ox952::BindLibrary(failure)) {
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

} // namespace

#ifdef _WIN32
// The arguments arrive as UTF-16; the console's code page is left as the user has it.
int wmain(int argc, wchar_t *argv[])
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Narrow(argv[i]));
    return Run(arguments);
}
#else
int main(int argc, char *argv[])
{
    return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
