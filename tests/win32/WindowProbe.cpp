/*
 * Shows the main window over a simulated machine, feeds it keys, and reads its controls back
 * through window messages. The reading functions take a handle and keep no state; those that
 * measure text share one helper that selects the control's font. Message boxes are answered from a
 * second thread, because a box holds up the thread that shows it. That closer must therefore be
 * created on the window's thread before the call that raises a box, and its list of boxes is
 * shared between the two threads under a mutex.
 */
#include "WindowProbe.h"

#include "ControlIds.h"
#include "MessageLoop.h"
#include "SimFixture.h"
#include "Utf16.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

TShownWindow::TShownWindow()
{
    // The machine is set up first, so that it is already in place when the window is constructed.
    fixture::UseMachine(sim::DefaultMachine());
    window = std::make_unique<TForm1Window>();
    window->Show();
    DispatchPending(window->Handle());
}

TShownWindow::~TShownWindow()
{
    // Reset by hand: left to the member's own destruction, the window would go only after this
    // body, and its WM_QUIT would stay in the queue.
    window.reset();
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

void TShownWindow::Press(UINT key)
{
    HWND focus = GetFocus();
    // Bits 16 to 23 hold the scan code and the low word the repeat count. For Tab, scan code 0x0F,
    // the press is 0x000F0001; the release adds bits 30 and 31 (was down, now going up), giving
    // 0xC00F0001.
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(focus, WM_KEYDOWN, key, scan | 1);
    PostMessageW(focus, WM_KEYUP, key, scan | 1 | (LPARAM{3} << 30));
    DispatchPending(window->Handle());
}

void TShownWindow::PressAltF4()
{
    HWND focus = GetFocus();
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(VK_F4, MAPVK_VK_TO_VSC)) << 16;
    // Bit 29 says Alt is held. It alone carries Alt here, as no message for the Alt key itself is
    // posted.
    const LPARAM altDown = LPARAM{1} << 29;
    PostMessageW(focus, WM_SYSKEYDOWN, VK_F4, scan | altDown | 1);
    PostMessageW(focus, WM_SYSKEYUP, VK_F4, scan | altDown | 1 | (LPARAM{3} << 30));
    DispatchPending(window->Handle());
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window)
{
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::vector<std::wstring> EntriesOf(HWND list)
{
    std::vector<std::wstring> entries;
    for (int i = 0; i < ComboBox_GetCount(list); ++i) {
        std::wstring text(static_cast<size_t>(ComboBox_GetLBTextLen(list, i)) + 1, L'\0');
        text.resize(static_cast<size_t>(ComboBox_GetLBText(list, i, text.data())));
        entries.push_back(text);
    }
    return entries;
}

std::wstring StatusOf(HWND bar)
{
    std::wstring text(LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, 0, 0)) + 1u, L'\0');
    text.resize(LOWORD(SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

RECT PlaceOf(HWND control)
{
    RECT rect{};
    GetWindowRect(control, &rect);
    // GetWindowRect answers in screen coordinates. With the parent's client area starting at (100,
    // 80), a control at (110, 100) comes out at (10, 20).
    MapWindowRect(HWND_DESKTOP, GetParent(control), &rect);
    return rect;
}

namespace {
// A DC from GetDC starts with the system font, not the control's, so the font is selected around
// `read`, and the old one is put back before the release. The result must be a value that does not
// depend on the DC.
template <typename TRead> auto WithFont(HWND control, TRead read)
{
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, GetWindowFont(control));
    auto result = read(dc);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return result;
}
} // namespace

SIZE ExtentIn(HWND control, const std::wstring &text)
{
    return WithFont(control, [&](HDC dc) {
        SIZE size{};
        // Measures the text as a single line and counts an "&" as a character, though a control
        // may draw it as an underline.
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size;
    });
}

std::wstring FaceOf(HWND control)
{
    return WithFont(control, [](HDC dc) {
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, face);
        return std::wstring(face);
    });
}

TEXTMETRICW MetricsOf(HWND control)
{
    return WithFont(control, [](HDC dc) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        return metrics;
    });
}

std::string NameOf(HWND control)
{
    const TControlLayout *layout = ControlLayout(GetDlgCtrlID(control));
    return layout ? layout->Name : "";
}

// The thread id is taken here because inside Watch it would be the watcher's own. The watcher is
// declared last in the class, so it starts once the other members exist.
TBoxCloser::TBoxCloser() : thread(GetCurrentThreadId()), watcher([this] { Watch(); }) {}

TBoxCloser::~TBoxCloser()
{
    // Watch tests the flag once a round, so join may wait out its sleep. Destroying a thread still
    // joinable would terminate the program.
    stop = true;
    watcher.join();
}

std::vector<TSeenBox> TBoxCloser::Seen()
{
    const std::lock_guard<std::mutex> guard(mutex);
    return seen;
}

namespace {
BOOL CALLBACK CollectBox(HWND window, LPARAM data)
{
    if (ClassOf(window) == L"#32770" && IsWindowVisible(window))
        reinterpret_cast<std::vector<HWND> *>(data)->push_back(window);
    return TRUE;
}
} // namespace

void TBoxCloser::Watch()
{
    // Boxes already answered: one may still be visible in the next round and must not be noted
    // twice.
    std::vector<HWND> closed;
    while (!stop) {
        std::vector<HWND> boxes;
        EnumThreadWindows(thread, CollectBox, reinterpret_cast<LPARAM>(&boxes));
        for (HWND box : boxes) {
            if (std::find(closed.begin(), closed.end(), box) != closed.end())
                continue;
            closed.push_back(box);
            std::string message;
            // The box belongs to another thread, so reading its texts relies on that thread's
            // modal loop to answer.
            for (HWND child = GetWindow(box, GW_CHILD); child;
                 child = GetWindow(child, GW_HWNDNEXT))
                if (ClassOf(child) == L"Static" && Narrow(TextOf(child)).size() > message.size())
                    message = Narrow(TextOf(child));
            {
                // Noted before OK is posted, so once the call that showed the box returns, Seen
                // already includes it. The lock covers only the push.
                const std::lock_guard<std::mutex> guard(mutex);
                seen.push_back({message, GetWindow(box, GW_OWNER)});
            }
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        }
        Sleep(20);
    }
}
