#include "MessageLoop.h"

namespace {
void Dispatch(HWND window, MSG &message)
{
    if (IsWindow(window) && IsDialogMessageW(window, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}
} // namespace

int RunMessageLoop(HWND window)
{
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        Dispatch(window, message);
    return static_cast<int>(message.wParam);
}

bool DispatchPending(HWND window)
{
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            return false;
        Dispatch(window, message);
    }
    return true;
}
