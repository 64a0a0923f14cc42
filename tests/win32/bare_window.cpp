// A bare Win32 window of the main window's size and frame, with no controls, font or card
// library: what start-up under Wine costs before the program does anything of its own, reported
// beside the start-up ratio.
//
// Built with BARE_WINDOW_CONTROLS, it also holds the program's controls, each of the same kind,
// place, size, text and font, as plain standard controls with nothing fitted and no entries in
// the lists: what the controls cost by themselves (under Wine each drop-down list brings a
// top-level list window of its own). The start-up probe measures the program against this one,
// so that the ratio is what of the start is the program's own.

#include "Layout.h"
#include "Routing.h"
#include "Utf16.h"

#include <windows.h>

#include <commctrl.h>

namespace {
#ifdef BARE_WINDOW_CONTROLS
const wchar_t *const Caption = L"bare window with controls";
#else
const wchar_t *const Caption = L"bare window";
#endif

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"BareWindow";
    RegisterClassW(&windowClass);

    constexpr DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, Form1Layout.ClientWidth, Form1Layout.ClientHeight};
    AdjustWindowRect(&frame, style, FALSE);
    HWND window = CreateWindowW(L"BareWindow", Caption, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, instance, nullptr);
#ifdef BARE_WINDOW_CONTROLS
    InitCommonControls();
    HFONT font = CreateFontW(-MulDiv(Form1Layout.FontPoints, 96, 72), 0, 0, 0, FW_NORMAL, FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             Widen(Form1Layout.FontFace).c_str());
    for (const TControlLayout &layout : Form1Controls) {
        const wchar_t *className = nullptr;
        DWORD controlStyle = WS_CHILD | WS_VISIBLE;
        int height = layout.Rect.Height;
        switch (layout.Kind) {
        case TControlKind::Label:
            className = WC_STATICW;
            break;
        case TControlKind::DropDownList:
            className = WC_COMBOBOXW;
            controlStyle |= CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
            // As the program's, the height a combo box gets includes its list.
            height += ListItemHeight * static_cast<int>(RoutingChoices.size() + 3);
            break;
        case TControlKind::PushButton:
            className = WC_BUTTONW;
            controlStyle |= BS_PUSHBUTTON | WS_TABSTOP;
            break;
        case TControlKind::StatusBar:
            className = STATUSCLASSNAMEW;
            controlStyle |= CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER;
            break;
        }
        HWND control = CreateWindowW(className, layout.Text ? Widen(layout.Text).c_str() : L"",
                                     controlStyle, layout.Rect.Left, layout.Rect.Top,
                                     layout.Rect.Width, height, window, nullptr, instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
#endif
    ShowWindow(window, showCommand);
    UpdateWindow(window);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
