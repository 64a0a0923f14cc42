#pragma once

#include <windows.h>

// The program's message loop: IsDialogMessageW gives the window Tab, the arrows, Space and Enter.
// Returns the exit code WM_QUIT carries.
int RunMessageLoop(HWND window);

// One message, the way the loop dispatches it.
void DispatchOne(HWND window, MSG &message);

// Dispatches what is queued now, the same way, without waiting. False once WM_QUIT was taken
// from the queue.
bool DispatchPending(HWND window);
