#pragma once

// The application's own window: titled with the application title, it owns the main window and
// so gives the program its taskbar button. It stays visible at zero size, since a hidden owner
// has no taskbar button; minimising the program minimises it and hides the main window.

#include <windows.h>

class TApplicationWindow
{
public:
    TApplicationWindow();
    ~TApplicationWindow();
    TApplicationWindow(const TApplicationWindow &) = delete;
    TApplicationWindow &operator=(const TApplicationWindow &) = delete;

    HWND Handle() const { return window; }
    // The main window it owns; it shows that again on restore and passes a close to it.
    void SetMainWindow(HWND main) { mainWindow = main; }
    void Minimize();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static void OnSysCommand(HWND hwnd, UINT command, int x, int y);

    HWND window = nullptr;
    HWND mainWindow = nullptr;
};
