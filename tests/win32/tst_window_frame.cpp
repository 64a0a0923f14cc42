// The main window's frame, caption and place, and the application window that owns it and gives
// the program its taskbar button.

#include "DpiScale.h"
#include "Utf16.h"
#include "WindowProbe.h"

#include <doctest.h>

// Examines a shown main window and the application window owning it through plain Win32 queries:
// styles, size, place and ownership, then what minimise, restore and close do to the pair. Each
// case builds its own TShownWindow, so no window is carried over. Commands go out by SendMessageW,
// which returns once they are handled, so the checks can follow at once.
TEST_CASE("the frame: exact caption, fixed client size, no maximise box, centred, button face")
{
    TShownWindow window;
    HWND main = window->Handle();
    const int dpi = SystemDpi();

    CHECK(Narrow(TextOf(main)) == Form1Layout.Caption);
    CHECK(TextOf(main) == L" VLM-3307Q  -  UART config  (v.1.02)");

    RECT client{};
    GetClientRect(main, &client);
    CHECK(client.right == Scaled(Form1Layout.ClientWidth, dpi));
    CHECK(client.bottom == Scaled(Form1Layout.ClientHeight, dpi));

    const LONG style = GetWindowLongW(main, GWL_STYLE);
    // WS_CAPTION is made of two bits, so the whole mask is compared; a test against zero would
    // pass with just a border.
    CHECK((style & WS_CAPTION) == WS_CAPTION);
    CHECK((style & WS_SYSMENU) != 0);
    CHECK((style & WS_MINIMIZEBOX) != 0);
    CHECK((style & WS_MAXIMIZEBOX) == 0);
    CHECK((style & WS_THICKFRAME) == 0);

    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT frame{};
    GetWindowRect(main, &frame);
    // Opposite margins may differ by one pixel when the spare space is odd: 1419 spare pixels
    // split into 709 and 710.
    CHECK(std::abs((frame.left - area.left) - (area.right - frame.right)) <= 1);
    CHECK(std::abs((frame.top - area.top) - (area.bottom - frame.bottom)) <= 1);

    // A class brush given as a system colour is stored as its index plus one, since zero means no
    // brush.
    CHECK(GetClassLongPtrW(main, GCLP_HBRBACKGROUND) == COLOR_BTNFACE + 1);
}

TEST_CASE("a visible application window of zero size, titled for the taskbar, owns the window")
{
    TShownWindow window;
    HWND owner = GetWindow(window->Handle(), GW_OWNER);
    REQUIRE(owner != nullptr);
    CHECK(owner == window->ApplicationHandle());
    CHECK(Narrow(TextOf(owner)) == Form1Layout.ApplicationTitle);
    // This tests the visible style, which a window of no area can still have.
    CHECK(IsWindowVisible(owner));
    RECT rect{};
    GetWindowRect(owner, &rect);
    CHECK(rect.right - rect.left == 0);
    CHECK(rect.bottom - rect.top == 0);
    // The owner, not the main window, is the unowned top-level window with the taskbar button.
    CHECK(GetWindow(owner, GW_OWNER) == nullptr);
    // With this style the owned window would get a taskbar button of its own.
    CHECK((GetWindowLongW(window->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW) == 0);
}

TEST_CASE("minimising goes through the application window and restoring brings the window back")
{
    TShownWindow window;
    HWND main = window->Handle();
    HWND owner = window->ApplicationHandle();

    SendMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    CHECK(IsIconic(owner));
    // The main window is hidden rather than made an icon itself, so the pair shrinks to one
    // taskbar button.
    CHECK_FALSE(IsWindowVisible(main));

    // What a click on the taskbar button does.
    SendMessageW(owner, WM_SYSCOMMAND, SC_RESTORE, 0);
    CHECK_FALSE(IsIconic(owner));
    CHECK(IsWindowVisible(main));
    CHECK_FALSE(IsIconic(main));
    RECT client{};
    GetClientRect(main, &client);
    CHECK(client.right == Scaled(Form1Layout.ClientWidth, SystemDpi()));
}

TEST_CASE("closing from the taskbar closes the main window through its close path")
{
    TShownWindow window;
    HWND main = window->Handle();
    SendMessageW(window->ApplicationHandle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    CHECK_FALSE(IsWindow(main));
}
