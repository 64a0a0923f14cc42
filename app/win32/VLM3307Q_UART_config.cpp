// The Windows program: binds the maker's card library beside the executable, opens the main window
// and runs its message loop.

#include "Console.h"
#include "Form1Window.h"
#include "LibraryFailureText.h"
#include "MessageLoop.h"
#include "Utf16.h"
#include "WindowOptions.h"
#include "card_host.h"
#include "zavel_ox952.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#ifdef VLM_TEST_BUILD
#include "TestCardLock.h"
#endif

namespace {
// Without the library the window still opens and shows the library error; the loader's reason
// goes where a developer looks, a debugger's output and standard error, and the user is told why
// in a box once the window is shown.
void ReportUnboundLibrary(const std::string &error)
{
    OutputDebugStringW(Widen(error + "\n").c_str());
    // In the console's code page, as the command line writes, not as UTF-8 bytes.
    Write(TStream::Errors, error + "\n");
}
// The arguments after the program's own name.
std::vector<std::string> CommandLineArguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    if (wchar_t **words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments.push_back(Narrow(words[i]));
        LocalFree(words);
    }
    return arguments;
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand)
{
    // The card host starts while the window and its controls are made; the program waits for its
    // bind only when discovery needs the library.
    zavel_ox952::StartCardHost();
#ifdef VLM_TEST_BUILD
    platform::UseTestCardLock();
#endif
    const TWindowOptions options = ParseWindowOptions(CommandLineArguments());
    zavel_ox952::SetCallTimeout(options.CallTimeout);
    zavel_ox952::TBindFailure failure;
    bool bound = false;
    TForm1Window Form1([&] {
        bound = zavel_ox952::BindHostedLibrary(failure);
        if (!bound)
            ReportUnboundLibrary(failure.Error);
    });
    Form1.Show(showCommand);
    if (!options.Error.empty())
        Form1.ShowLibraryFailure(options.Error);
    if (!bound)
        Form1.ShowLibraryFailure(LibraryFailureText(failure));
    return RunMessageLoop(Form1.Handle());
}
