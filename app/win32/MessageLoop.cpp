#include "MessageLoop.h"

namespace {
// Wine's combo box hands Alt+F4 to its drop-down list, a top-level window of its own, which would
// then close instead of the main window.
bool IsAltF4For(HWND window, const MSG &message)
{
    return message.message == WM_SYSKEYDOWN && message.wParam == VK_F4 &&
           (HIWORD(message.lParam) & KF_ALTDOWN) &&
           (message.hwnd == window || IsChild(window, message.hwnd));
}
} // namespace

void DispatchOne(HWND window, MSG &message)
{
    if (IsWindow(window) && IsAltF4For(window, message)) {
        SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    if (IsWindow(window) && IsDialogMessageW(window, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

int RunMessageLoop(HWND window)
{
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchOne(window, message);
    return static_cast<int>(message.wParam);
}

bool DispatchPending(HWND window)
{
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            return false;
        DispatchOne(window, message);
    }
    return true;
}
