#pragma once

#include <windows.h>

// The program's message loop: IsDialogMessageW gives the window Tab, the arrows, Space and Enter.
// Returns the exit code WM_QUIT carries.
int RunMessageLoop(HWND window);

// Dispatches what is queued now, the same way, without waiting. False once WM_QUIT was taken
// from the queue.
bool DispatchPending(HWND window);
