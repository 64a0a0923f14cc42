// The Windows program's start as it was before it had a card host: the card library bound in its
// own process, then the same window and message loop. Never shipped; started by hand beside the
// program by startup_probe (docs/performance.md), so that what the host costs the window's start
// under Wine is measured against the same start without it.

#include "Form1Window.h"
#include "MessageLoop.h"
#include "zavel_ox952.h"

#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand)
{
    std::string error;
    // A start that did not bind would measure a window without discovery: none is shown.
    if (!zavel_ox952::BindLibrary(error))
        return 1;
    TForm1Window Form1;
    Form1.Show(showCommand);
    return RunMessageLoop(Form1.Handle());
}
