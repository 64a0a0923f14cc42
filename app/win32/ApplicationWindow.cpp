/*
 * Runs a zero-size popup whose messages find their object through the pointer that WM_NCCREATE
 * stores in GWLP_USERDATA. It handles system commands itself and leaves the rest to
 * DefWindowProcW. Minimise, restore and close carry over to the main window once SetMainWindow has
 * supplied one.
 */
#include "ApplicationWindow.h"

#include "Layout.h"
#include "Utf16.h"
#include "WindowClass.h"

#include <windowsx.h>

namespace {
const wchar_t *const ClassName = L"VLM3307QApplication";

TApplicationWindow *Self(HWND hwnd)
{
    return reinterpret_cast<TApplicationWindow *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

} // namespace

TApplicationWindow::TApplicationWindow()
{
    RegisterWindowClassOnce(ClassName, &WindowProc, nullptr);
    RECT area{};
    // A work area from 0,0 to 1920,1040 puts the window at 960,520.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // A popup keeps the zero size it is given; an overlapped window would be held to a minimum.
    window = CreateWindowExW(0, ClassName, Widen(Form1Layout.ApplicationTitle).c_str(),
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                             (area.left + area.right) / 2, (area.top + area.bottom) / 2, 0, 0,
                             nullptr, nullptr, GetModuleHandleW(nullptr), this);
    ShowWindow(window, SW_SHOWNOACTIVATE);
}

TApplicationWindow::~TApplicationWindow()
{
    if (IsWindow(window))
        DestroyWindow(window);
}

void TApplicationWindow::Minimize()
{
    if (mainWindow)
        ShowWindow(mainWindow, SW_HIDE);
    ShowWindow(window, SW_MINIMIZE);
}

void TApplicationWindow::OnSysCommand(HWND hwnd, UINT command, int x, int y)
{
    TApplicationWindow *self = Self(hwnd);
    // Windows uses the low four bits internally, so 0xF022 must still match SC_MINIMIZE (0xF020).
    switch (command & 0xFFF0) {
    case SC_MINIMIZE:
        self->Minimize();
        return;
    case SC_CLOSE: // from the taskbar button's menu
        if (self->mainWindow)
            SendMessageW(self->mainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
        // DefWindowProcW is skipped, so this window outlives the request and the main window
        // decides whether and when to close.
        return;
    case SC_RESTORE:
        // The owner is restored first, so that the main window is not shown over a minimised
        // owner.
        FORWARD_WM_SYSCOMMAND(hwnd, command, x, y, DefWindowProcW);
        if (self->mainWindow) {
            ShowWindow(self->mainWindow, SW_SHOW);
            SetForegroundWindow(self->mainWindow);
        }
        return;
    default:
        FORWARD_WM_SYSCOMMAND(hwnd, command, x, y, DefWindowProcW);
    }
}

LRESULT CALLBACK TApplicationWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                                LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no object is
    // stored for OnSysCommand to use.
    if (!Self(hwnd))
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
        HANDLE_MSG(hwnd, WM_SYSCOMMAND, OnSysCommand);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
