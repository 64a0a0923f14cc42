// vlm3307q-uart: the window's card operations from a command line, for scripts. Results go to
// standard output, every message for a person to standard error; the exit status is in
// ExitStatus.h.

#include "Arguments.h"
#include "Commands.h"
#include "ExitStatus.h"
#include "Output.h"
#include "zavel_ox952.h"

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include "Utf16.h"
#include <windows.h>
#endif

namespace {

void Print(FILE *stream, const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}

int Run(const std::vector<std::string> &arguments)
{
    const TParsedArguments parsed = ParseArguments(arguments);
    if (parsed.ExitStatus) {
        Print(stdout, parsed.Output);
        if (!parsed.Message.empty())
            Print(stderr, parsed.Message + "\n");
        return *parsed.ExitStatus;
    }

    std::string error;
    if (!zavel_ox952::BindLibrary(error)) {
        Print(stderr, error + "\n");
        return exit_status::LibraryUnbound;
    }

    const TOutcome outcome = RunCommand(parsed.Request);
    if (!outcome.Status.empty())
        Print(stderr, outcome.Status + "\n");
    if (!outcome.Message.empty() && outcome.Message != outcome.Status)
        Print(stderr, outcome.Message + "\n");
    for (const std::string &detail : outcome.Details)
        Print(stderr, detail + "\n");
    // A failed command leaves standard output empty, so a script never takes half a result.
    if (outcome.ExitStatus == exit_status::Done)
        Print(stdout, parsed.Request.Json ? JsonResult(parsed.Request.Command, outcome)
                                          : TextResult(parsed.Request.Command, outcome));
    return outcome.ExitStatus;
}

} // namespace

#ifdef _WIN32
// The texts are UTF-8; a console shows them so only while its code page is UTF-8, which is put
// back as it was for whatever runs in the console next.
int wmain(int argc, wchar_t *argv[])
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Narrow(argv[i]));
    const UINT codePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    const int status = Run(arguments);
    std::fflush(stdout);
    std::fflush(stderr);
    if (codePage != 0) // 0: no console
        SetConsoleOutputCP(codePage);
    return status;
}
#else
int main(int argc, char *argv[])
{
    return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
