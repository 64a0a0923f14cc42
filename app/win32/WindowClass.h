#pragma once

#include <windows.h>

// Registers a window class of this program the first time it is asked for; later calls find it
// registered and do nothing.
void RegisterWindowClassOnce(const wchar_t *name, WNDPROC procedure, HBRUSH background);
