#include "MessageLoop.h"

void DispatchOne(HWND window, MSG &message)
{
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
