// The Windows program: binds the maker's card library beside the executable, opens the main window
// and runs its message loop.

#include "Form1Window.h"
#include "MessageLoop.h"
#include "Utf16.h"
#include "zavel_ox952.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {
// Without the library the window still opens and shows the library error; the loader's reason
// goes where a developer looks: a debugger's output and standard error.
void ReportUnboundLibrary(const std::string &error)
{
    OutputDebugStringW(Widen(error + "\n").c_str());
    std::fprintf(stderr, "%s\n", error.c_str());
    std::fflush(stderr);
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand)
{
    std::string error;
    if (!zavel_ox952::BindLibrary(error))
        ReportUnboundLibrary(error);
    TForm1Window Form1;
    Form1.Show(showCommand);
    return RunMessageLoop(Form1.Handle());
}
