#pragma once

// Reads the Win32 window back through the API, for the window's tests.

#include "Form1Window.h"
#include "Layout.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The main window over the default simulated machine, shown as the program shows it.
class TShownWindow
{
public:
    TShownWindow();
    ~TShownWindow(); // takes the WM_QUIT the destroyed window posts

    TForm1Window &operator*() { return *window; }
    TForm1Window *operator->() { return window.get(); }
    HWND Control(const char *name) const { return window->Control(name); }
    // Posts a key press (down and up) to the focused control and dispatches it as the program's
    // message loop does.
    void Press(UINT key);
    // Alt+F4, as the keyboard sends it to the focused control.
    void PressAltF4();

private:
    std::unique_ptr<TForm1Window> window;
};

std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);
std::vector<std::wstring> EntriesOf(HWND list);
std::wstring StatusOf(HWND bar);
// A child's window rectangle in its parent's client coordinates.
RECT PlaceOf(HWND control);
// The text's size in the control's own font.
SIZE ExtentIn(HWND control, const std::wstring &text);
// The face and metrics of the control's font as the system actually selected it.
std::wstring FaceOf(HWND control);
TEXTMETRICW MetricsOf(HWND control);
// The name in Form1Controls of a control of the window, or "" for none.
std::string NameOf(HWND control);

struct TSeenBox
{
    std::string Message;
    HWND Owner = nullptr;
};

// Closes with its OK every message box of this thread's windows while it lives, noting what each
// said and which window owned it.
class TBoxCloser
{
public:
    TBoxCloser();
    ~TBoxCloser();
    TBoxCloser(const TBoxCloser &) = delete;
    TBoxCloser &operator=(const TBoxCloser &) = delete;

    std::vector<TSeenBox> Seen();

private:
    void Watch();

    DWORD thread;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<TSeenBox> seen;
    std::thread watcher;
};
