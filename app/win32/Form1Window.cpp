#include "Form1Window.h"

#include "ControlIds.h"
#include "DpiScale.h"
#include "Layout.h"
#include "Routing.h"
#include "Utf16.h"
#include "WindowClass.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

const wchar_t *const ClassName = L"VLM3307QForm1";
constexpr DWORD WindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD WindowExStyle = 0;
// The handlers show their outcome in the status bar themselves; the window tells a library that a
// call ended in a box. "Konec" has no outcome.
struct TButtonHandler
{
    const char *Button;
    std::optional<TFormOutcome> (*Click)(TForm1 &form);
};
const TButtonHandler ButtonHandlers[] = {
    {"Button1", [](TForm1 &form) -> std::optional<TFormOutcome> { return form.Button1Click(); }},
    {"Button2", [](TForm1 &form) -> std::optional<TFormOutcome> { return form.Button2Click(); }},
    {"Button3",
     [](TForm1 &form) -> std::optional<TFormOutcome> {
         form.Button3Click();
         return std::nullopt;
     }},
    {"Button4", [](TForm1 &form) -> std::optional<TFormOutcome> { return form.Button4Click(); }},
    {"Button5", [](TForm1 &form) -> std::optional<TFormOutcome> { return form.Button5Click(); }},
    {"Button6", [](TForm1 &form) -> std::optional<TFormOutcome> { return form.Button6Click(); }},
};

// Pixels the list adds around its longest entry: a margin each side of the text.
constexpr int PopupTextMargin = 8;

TForm1Window *Self(HWND hwnd)
{
    return reinterpret_cast<TForm1Window *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

const wchar_t *ClassFor(TControlKind kind)
{
    switch (kind) {
    case TControlKind::Label:
        return WC_STATICW;
    case TControlKind::DropDownList:
        return WC_COMBOBOXW;
    case TControlKind::PushButton:
        return WC_BUTTONW;
    case TControlKind::StatusBar:
        return STATUSCLASSNAMEW;
    }
    return nullptr;
}

DWORD StyleFor(TControlKind kind)
{
    switch (kind) {
    case TControlKind::Label:
        // Fitted to its text below; never wrapped as a plain SS_LEFT would be.
        return SS_LEFTNOWORDWRAP | SS_NOPREFIX;
    case TControlKind::DropDownList:
        return CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    case TControlKind::PushButton:
        return BS_PUSHBUTTON | WS_TABSTOP;
    case TControlKind::StatusBar:
        // Keeps its laid-out height where a self-sizing bar grows by a pixel.
        return CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER;
    }
    return 0;
}

int TextWidth(HWND control, HFONT font, const std::wstring &text)
{
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return size.cx;
}

int WindowHeight(HWND control)
{
    RECT rect{};
    GetWindowRect(control, &rect);
    return rect.bottom - rect.top;
}

} // namespace

TForm1Window::TForm1Window(const std::function<void()> &beforeDiscovery)
    : form(static_cast<TForm1Controls &>(*this))
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterWindowClassOnce(ClassName, &WindowProc, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    dpi = SystemDpi();
    font = CreateFontW(-MulDiv(Form1Layout.FontPoints, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       Widen(Form1Layout.FontFace).c_str());

    RECT frame{0, 0, Scaled(Form1Layout.ClientWidth, dpi), Scaled(Form1Layout.ClientHeight, dpi)};
    AdjustWindowRectEx(&frame, WindowStyle, FALSE, WindowExStyle);
    window = CreateWindowExW(WindowExStyle, ClassName, Widen(Form1Layout.Caption).c_str(),
                             WindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                             frame.bottom - frame.top, application.Handle(), nullptr,
                             GetModuleHandleW(nullptr), this);
    application.SetMainWindow(window);
    CreateControls();
    CenterOnWorkArea();

    if (beforeDiscovery)
        beforeDiscovery();
    created = form.FormCreate();
}

TForm1Window::~TForm1Window()
{
    if (IsWindow(window))
        DestroyWindow(window);
    DeleteObject(font);
}

void TForm1Window::Show(int showCommand)
{
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    SetFocus(Control("Button3"));
    // Once the window is on screen, so that the box has its owner to stand over.
    ShowOutcome(std::exchange(created, {}));
}

void TForm1Window::ShowOutcome(const TFormOutcome &outcome)
{
    ShowCallFailure(outcome);
    ShowWarning(outcome);
    if (std::exchange(closePending, false))
        CloseWindow();
}

void TForm1Window::KeepAlive(bool show)
{
    if (show && !IsWindowVisible(window)) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }
    // Painting, moving and the system's own messages go on; the user's clicks and keys are
    // dropped, so that none presses a button in the middle of a handler.
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        const bool input = (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST) ||
                           (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST);
        if (input)
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void TForm1Window::ShowWarning(const TFormOutcome &outcome)
{
    if (!outcome.Warning.empty())
        MessageBoxW(window, Widen(outcome.Warning).c_str(),
                    Widen(Form1Layout.ApplicationTitle).c_str(), MB_OK | MB_ICONWARNING);
}

void TForm1Window::ShowLibraryFailure(const std::string &text)
{
    MessageBoxW(window, Widen(text).c_str(), Widen(Form1Layout.ApplicationTitle).c_str(),
                MB_OK | MB_ICONERROR);
}

void TForm1Window::ShowCallFailure(const TFormOutcome &outcome)
{
    if (!outcome.CallFailure)
        return;
    // Its one line also where a developer looks, as for a library that did not bind.
    std::fprintf(stderr, "%s\n", outcome.CallFailure->Failure.Error.c_str());
    std::fflush(stderr);
    ShowLibraryFailure(outcome.CallFailure->Text);
}

HWND TForm1Window::Control(const char *name) const
{
    return GetDlgItem(window, ControlId(name));
}

void TForm1Window::CreateControls()
{
    for (size_t i = 0; i < Form1Controls.size(); ++i) {
        const TControlLayout &layout = Form1Controls[i];
        HWND control = CreateControl(layout, FirstControlId + static_cast<int>(i));
        SetWindowFont(control, font, FALSE);
        switch (layout.Kind) {
        case TControlKind::Label:
            break;
        case TControlKind::DropDownList:
            if (layout.RoutingSlot != NoRoutingSlot) {
                for (const char *choice : RoutingChoices)
                    ComboBox_AddString(control, Widen(choice).c_str());
            }
            ComboBox_SetCurSel(control, DefaultPosition(layout));
            FitListHeights(control);
            break;
        case TControlKind::StatusBar: {
            int right = -1; // one panel to the bar's right edge
            SendMessageW(control, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&right));
            AddStatusTip(control);
            break;
        }
        case TControlKind::PushButton:
            break;
        }
    }
    StackTabStopsByTabPlace();
}

// A status longer than the bar is cut at its edge: hovering over the bar then shows it whole, as a
// tip. The bar's own tips (SBARS_TOOLTIPS) would do that on Windows, but Wine's bar makes no tool
// for its panel; this tip asks the window for its text each time it shows.
void TForm1Window::AddStatusTip(HWND bar)
{
    statusTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!statusTip)
        return;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = bar;
    tool.uId = 0;
    GetClientRect(bar, &tool.rect);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(statusTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // Wrapped at the window's width rather than running off the screen.
    SendMessageW(statusTip, TTM_SETMAXTIPWIDTH, 0, tool.rect.right - tool.rect.left);
}

bool TForm1Window::StatusFits() const
{
    HWND bar = Control("StatusBar1");
    RECT part{};
    SendMessageW(bar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
    int borders[3] = {}; // horizontal, vertical, between panels
    SendMessageW(bar, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    return TextWidth(bar, GetWindowFont(bar), statusText) <=
           part.right - part.left - 2 * borders[0];
}

HWND TForm1Window::CreateControl(const TControlLayout &layout, int id)
{
    const RECT place = Scaled(layout.Rect, dpi);
    // Labels take the width of their text, as the form's auto-sized labels do; creating them at
    // that width spares Wine a resize of each.
    const int width =
        layout.Kind == TControlKind::Label ? LabelWidth(layout) : place.right - place.left;
    int height = place.bottom - place.top;
    if (layout.Kind == TControlKind::DropDownList) // the height a combo box gets includes its list
        height += Scaled(ListItemHeight, dpi) * static_cast<int>(RoutingChoices.size() + 3);
    return CreateWindowExW(0, ClassFor(layout.Kind), layout.Text ? Widen(layout.Text).c_str() : L"",
                           WS_CHILD | WS_VISIBLE | StyleFor(layout.Kind), place.left, place.top,
                           width, height, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

int TForm1Window::LabelWidth(const TControlLayout &layout) const
{
    return TextWidth(window, font, layout.Text ? Widen(layout.Text) : std::wstring());
}

// The closed list keeps its laid-out height whatever the font; its entries keep theirs.
void TForm1Window::FitListHeights(HWND list)
{
    const int wanted = Scaled(
        Form1Controls[static_cast<size_t>(GetDlgCtrlID(list) - FirstControlId)].Rect.Height, dpi);
    int field = static_cast<int>(SendMessageW(list, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    const int fromField = field;
    const int fromHeight = WindowHeight(list);
    // Every CB_SETITEMHEIGHT also moves Wine's drop-down list, a top-level window of its own, so a
    // list that starts as the first one did gets the field the first one ended with at once.
    if (listFieldFit.FromField == fromField && listFieldFit.FromHeight == fromHeight &&
        listFieldFit.Wanted == wanted) {
        if (listFieldFit.Field != fromField)
            SendMessageW(list, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), listFieldFit.Field);
    } else {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int difference = wanted - WindowHeight(list);
            if (difference == 0)
                break;
            field += difference;
            SendMessageW(list, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
        }
        if (listFieldFit.Field < 0)
            listFieldFit = {fromField, fromHeight, wanted, field};
    }
    const int itemHeight = Scaled(ListItemHeight, dpi);
    ComboBox_SetItemHeight(list, 0, itemHeight);
    // Wine's combo box passes an entry height on to its list only for owner-drawn lists.
    if (ComboBox_GetItemHeight(list) != itemHeight) {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        if (GetComboBoxInfo(list, &info))
            ListBox_SetItemHeight(info.hwndList, 0, itemHeight);
    }
}

// The closed card list keeps its laid-out width; its popup widens to show every entry whole.
void TForm1Window::FitCardPopupToEntries()
{
    HWND list = Control("ComboBox7");
    int widest = 0;
    for (int i = 0; i < ComboBox_GetCount(list); ++i) {
        std::wstring text(static_cast<size_t>(ComboBox_GetLBTextLen(list, i)) + 1, L'\0');
        text.resize(static_cast<size_t>(ComboBox_GetLBText(list, i, text.data())));
        widest = std::max(widest, TextWidth(list, font, text));
    }
    RECT rect{};
    GetWindowRect(list, &rect);
    const int chrome = Scaled(PopupTextMargin, dpi) + GetSystemMetrics(SM_CXVSCROLL);
    SendMessageW(list, CB_SETDROPPEDWIDTH, std::max<int>(rect.right - rect.left, widest + chrome),
                 0);
}

// The dialog manager walks the tab stops in z-order, so they are stacked by their tab place.
void TForm1Window::StackTabStopsByTabPlace()
{
    std::vector<const TControlLayout *> stops;
    for (const TControlLayout &layout : Form1Controls)
        if (layout.TabPlace != NoTabPlace)
            stops.push_back(&layout);
    std::sort(stops.begin(), stops.end(),
              [](auto *a, auto *b) { return a->TabPlace < b->TabPlace; });
    HWND previous = HWND_TOP;
    for (const TControlLayout *layout : stops) {
        HWND control = Control(layout->Name);
        SetWindowPos(control, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = control;
    }
}

void TForm1Window::CenterOnWorkArea()
{
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT frame{};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TForm1Window::RoutingPosition(int slot) const
{
    return ComboBox_GetCurSel(Control(RoutingSlots.at(static_cast<size_t>(slot)).List));
}

void TForm1Window::SetRoutingPosition(int slot, int position)
{
    ComboBox_SetCurSel(Control(RoutingSlots.at(static_cast<size_t>(slot)).List), position);
}

void TForm1Window::ClearCards()
{
    ComboBox_ResetContent(Control("ComboBox7"));
}

void TForm1Window::AppendCard(const std::string &text)
{
    ComboBox_AddString(Control("ComboBox7"), Widen(text).c_str());
    FitCardPopupToEntries();
}

void TForm1Window::SelectCard(int position)
{
    ComboBox_SetCurSel(Control("ComboBox7"), position);
}

int TForm1Window::SelectedCard() const
{
    return ComboBox_GetCurSel(Control("ComboBox7"));
}

void TForm1Window::SetStatusText(const std::string &text)
{
    statusText = Widen(text);
    SendMessageW(Control("StatusBar1"), SB_SETTEXTW, 0,
                 reinterpret_cast<LPARAM>(statusText.c_str()));
}

// As the close box does, so that FormClose runs on the way.
void TForm1Window::CloseWindow()
{
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void TForm1Window::Command(int id, UINT code)
{
    if (id == IDOK) {
        // Enter presses the button that has the focus, as in a dialog.
        HWND focus = GetFocus();
        const TControlLayout *layout = ControlLayout(GetDlgCtrlID(focus));
        if (layout && layout->Kind == TControlKind::PushButton && GetParent(focus) == window)
            SendMessageW(focus, BM_CLICK, 0, 0);
        return;
    }
    const TControlLayout *layout = ControlLayout(id);
    if (!layout || layout->Kind != TControlKind::PushButton || code != BN_CLICKED)
        return;
    for (const TButtonHandler &handler : ButtonHandlers)
        if (std::strcmp(handler.Button, layout->Name) == 0) {
            if (const std::optional<TFormOutcome> outcome = handler.Click(form))
                ShowOutcome(*outcome);
        }
}

void TForm1Window::OnCommand(HWND hwnd, int id, HWND, UINT code)
{
    Self(hwnd)->Command(id, code);
}

void TForm1Window::OnClose(HWND hwnd)
{
    TForm1Window *self = Self(hwnd);
    // Not in the middle of a handler: the close comes once it has ended.
    if (self->form.Busy()) {
        self->closePending = true;
        return;
    }
    self->form.FormClose();
    DestroyWindow(hwnd);
}

void TForm1Window::OnDestroy(HWND)
{
    PostQuitMessage(0);
}

void TForm1Window::OnSysCommand(HWND hwnd, UINT command, int x, int y)
{
    if ((command & 0xFFF0) == SC_MINIMIZE)
        Self(hwnd)->application.Minimize();
    else
        FORWARD_WM_SYSCOMMAND(hwnd, command, x, y, DefWindowProcW);
}

// A plain window does not keep its focused control across deactivation as a dialog does.
void TForm1Window::OnActivate(HWND hwnd, UINT state, HWND other, BOOL minimized)
{
    TForm1Window *self = Self(hwnd);
    if (state == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd, focus))
            self->lastFocus = focus;
        FORWARD_WM_ACTIVATE(hwnd, state, other, minimized, DefWindowProcW);
    } else if (self->lastFocus && IsWindow(self->lastFocus)) {
        SetFocus(self->lastFocus);
    } else {
        FORWARD_WM_ACTIVATE(hwnd, state, other, minimized, DefWindowProcW);
    }
}

// The status tip's text: the whole status where the bar cuts it, and none (no tip) where it fits.
LRESULT TForm1Window::OnNotify(HWND hwnd, int, NMHDR *notification)
{
    TForm1Window *self = Self(hwnd);
    if (notification->hwndFrom == self->statusTip && notification->code == TTN_GETDISPINFOW) {
        auto *display = reinterpret_cast<NMTTDISPINFOW *>(notification);
        display->szText[0] = L'\0';
        display->lpszText = self->StatusFits() ? display->szText : self->statusText.data();
    }
    return 0;
}

LRESULT CALLBACK TForm1Window::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (!Self(hwnd))
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
        HANDLE_MSG(hwnd, WM_COMMAND, OnCommand);
        HANDLE_MSG(hwnd, WM_CLOSE, OnClose);
        HANDLE_MSG(hwnd, WM_DESTROY, OnDestroy);
        HANDLE_MSG(hwnd, WM_SYSCOMMAND, OnSysCommand);
        HANDLE_MSG(hwnd, WM_ACTIVATE, OnActivate);
        HANDLE_MSG(hwnd, WM_NOTIFY, OnNotify);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
