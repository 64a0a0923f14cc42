// The tables of cases through the Win32 window, driven by the controls' own messages.

#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "ControlIds.h"
#include "Form1Window.h"
#include "FormDriver.h"
#include "MessageLoop.h"
#include "Routing.h"
#include "Utf16.h"

#include <doctest.h>

#include <commctrl.h>
#include <windowsx.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The boxes shown over the window, read and closed from a timer that the box's own loop runs.
std::vector<std::string> shownBoxes;
// EnumThreadWindows and timer callbacks are plain functions, so they share the driver's state
// through these two variables.
HWND boxOwner = nullptr;

// Returns TRUE on each path, since FALSE would end the enumeration before the thread's other
// windows are looked at.
BOOL CALLBACK CloseBox(HWND box, LPARAM)
{
    wchar_t className[16] = {};
    GetClassNameW(box, className, 16);
    // #32770 is the system's dialog class. The owner test leaves alone a dialog that belongs to
    // some other window.
    if (std::wstring(className) != L"#32770" || !IsWindowVisible(box) ||
        GetWindow(box, GW_OWNER) != boxOwner)
        return TRUE;
    std::string message;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        GetClassNameW(child, className, 16);
        // The length excludes the terminating null: a four-character text gets a buffer of five,
        // and the resize to the copied count drops the null again.
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(child, text.data(), int(text.size()))));
        // Its message is the static control with text; the other holds the icon.
        if (std::wstring(className) == L"Static" && Narrow(text).size() > message.size())
            message = Narrow(text);
    }
    shownBoxes.push_back(message);
    // Posted, so this callback returns before the box ends. Posted messages are retrieved ahead of
    // WM_TIMER, so the box gets its OK before another tick could record it twice.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return TRUE;
}

void CALLBACK CloseBoxes(HWND, UINT, UINT_PTR, DWORD)
{
    EnumThreadWindows(GetCurrentThreadId(), &CloseBox, 0);
}

class TWin32FormDriver : public TFormDriver
{
public:
    TWin32FormDriver()
    {
        shownBoxes.clear();
        boxOwner = window.Handle();
        // With no window, the timer belongs to the thread, and whichever loop runs on it
        // dispatches the ticks, a box's modal loop included. It starts before Show, so that a box
        // raised while showing cannot block the case. KillTimer needs the returned id.
        boxTimer = SetTimer(nullptr, 0, 5, &CloseBoxes);
        window.Show();
        DispatchPending(window.Handle());
    }

    // A destroyed window posts WM_QUIT; it must not end the next case's message loop.
    ~TWin32FormDriver() override
    {
        KillTimer(nullptr, boxTimer);
        // The window goes before the queue is drained, because its destruction is what posts
        // WM_QUIT. From here the reference `window` dangles and must not be used.
        owned.reset();
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    TForm1 &Form() override { return window.Form(); }

    void Click(const std::string &button) override
    {
        // Sent, not posted: the call returns after the click is handled, including the life of a
        // box the handler shows. DispatchPending then runs what was left in the queue.
        SendMessageW(Find(button), BM_CLICK, 0, 0);
        DispatchPending(window.Handle());
    }

    void CloseBox() override
    {
        SendMessageW(window.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        DispatchPending(window.Handle());
    }

    bool IsShown() const override
    {
        return IsWindow(window.Handle()) && IsWindowVisible(window.Handle());
    }

    std::vector<std::string> Cards() const override
    {
        HWND list = Find("ComboBox7");
        std::vector<std::string> texts;
        for (int i = 0; i < ComboBox_GetCount(list); ++i) {
            std::wstring text(static_cast<size_t>(ComboBox_GetLBTextLen(list, i)) + 1, L'\0');
            text.resize(static_cast<size_t>(ComboBox_GetLBText(list, i, text.data())));
            texts.push_back(Narrow(text));
        }
        return texts;
    }

    // CB_ERR, which is -1, when nothing is selected.
    int SelectedCard() const override { return ComboBox_GetCurSel(Find("ComboBox7")); }
    void SelectCard(int position) override { Choose("ComboBox7", position); }

    std::vector<int> Routing() const override
    {
        std::vector<int> positions;
        for (const TRoutingSlot &slot : RoutingSlots)
            positions.push_back(ComboBox_GetCurSel(Find(slot.List)));
        return positions;
    }

    void SetRouting(const std::vector<int> &positions) override
    {
        // at() throws std::out_of_range when positions is too short, after the earlier slots have
        // already been chosen; surplus positions are ignored.
        for (size_t slot = 0; slot < RoutingSlots.size(); ++slot)
            Choose(RoutingSlots[slot].List, positions.at(slot));
    }

    std::string Status() const override
    {
        HWND bar = Find("StatusBar1");
        // The low word of the reply is the text's length and the high word its drawing style, so
        // only LOWORD may size the buffer.
        std::wstring text(LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, 0, 0)) + 1u, L'\0');
        text.resize(
            LOWORD(SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()))));
        return Narrow(text);
    }

    std::vector<std::string> Boxes() const override { return shownBoxes; }

private:
    HWND Find(const std::string &name) const
    {
        HWND control = window.Control(name.c_str());
        // Stops the run here, because messages sent to a null handle just return 0, which a case
        // could take for a real answer.
        if (!control) {
            std::fprintf(stderr, "no control %s\n", name.c_str());
            std::abort();
        }
        return control;
    }

    // What a user's choice in a list does: the selection moves, then the parent hears of it.
    void Choose(const std::string &name, int position)
    {
        HWND list = Find(name);
        // CB_SETCURSEL sends no CBN_SELCHANGE, so the notification is sent by hand, with the
        // list's id and handle as the control would give them.
        ComboBox_SetCurSel(list, position);
        SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        DispatchPending(window.Handle());
    }

    UINT_PTR boxTimer = 0;
    // Must stay declared before `window`: members are initialised in this order, and the reference
    // binds to *owned.
    std::unique_ptr<TForm1Window> owned = std::make_unique<TForm1Window>();
    TForm1Window &window = *owned;
};

} // namespace

// One driver at a time: opening another clears shownBoxes and redirects boxOwner while the first
// still relies on them.
std::unique_ptr<TFormDriver> OpenForm1()
{
    return std::make_unique<TWin32FormDriver>();
}
