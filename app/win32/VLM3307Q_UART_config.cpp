// The Windows program: binds the maker's card library beside the executable, opens the main window
// and runs its message loop.

#include "Console.h"
#include "Form1Window.h"
#include "LibraryFailureText.h"
#include "MessageLoop.h"
#include "Utf16.h"
#include "build_handover.h"
#include "zavel_ox952.h"

#include <windows.h>

#include <string>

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
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand)
{
    // When only the other build can load the card library, its window is the one the user sees,
    // and its exit status this program's.
    const zavel_ox952::THandover handover = zavel_ox952::HandOverWhenTheOtherBuildBinds();
    if (handover.Ran)
        return static_cast<int>(handover.ExitStatus);
#ifdef VLM_TEST_BUILD
    platform::UseTestCardLock();
#endif
    zavel_ox952::TBindFailure failure;
    const bool bound = zavel_ox952::BindLibrary(failure);
    if (!bound)
        ReportUnboundLibrary(failure.Error);
    TForm1Window Form1;
    Form1.Show(showCommand);
    if (!bound)
        Form1.ShowLibraryFailure(LibraryFailureText(failure));
    return RunMessageLoop(Form1.Handle());
}
