// The keyboard through the program's own message loop: the tab order, the initial focus, and
// Enter, Escape, Space and the arrows.

#include "ControlIds.h"
#include "SimFixture.h"
#include "Utf16.h"
#include "WindowProbe.h"
#include "zavel_ox952.h"

#include <doctest.h>

#include <windowsx.h>

#include <algorithm>
#include <string>

namespace {

// A row's key, as its name says it.
std::string KeyName(UINT key)
{
    // Keys without a case get their number, so VK_UP (38) would read "key 38".
    switch (key) {
    case VK_RETURN:
        return "Enter";
    case VK_SPACE:
        return "Space";
    case VK_ESCAPE:
        return "Escape";
    }
    return "key " + std::to_string(key);
}
// Collects the layout entries that have a tab place, sorts them by it and returns their names. The
// sort is not stable, so two entries sharing a place would come out in no fixed order.
std::vector<std::string> TabStopsByPlace()
{
    std::vector<const TControlLayout *> stops;
    for (const TControlLayout &layout : Form1Controls)
        if (layout.TabPlace != NoTabPlace)
            stops.push_back(&layout);
    std::sort(stops.begin(), stops.end(),
              [](auto *a, auto *b) { return a->TabPlace < b->TabPlace; });
    std::vector<std::string> names;
    for (const TControlLayout *layout : stops)
        names.push_back(layout->Name);
    return names;
}

std::string Status(TShownWindow &window)
{
    return Narrow(StatusOf(window.Control("StatusBar1")));
}
} // namespace

TEST_CASE("the focus starts on Konec")
{
    TShownWindow window;
    CHECK(NameOf(GetFocus()) == "Button3");
}

TEST_CASE("the tab order follows the tab places, for the dialog manager and for the Tab key")
{
    TShownWindow window;
    const std::vector<std::string> expected = TabStopsByPlace();

    std::vector<std::string> walked;
    HWND control = window.Control(expected.front().c_str());
    // Each round notes the control before moving on, so after as many steps as there are stops the
    // walk should stand on the first one again.
    for (size_t i = 0; i < expected.size(); ++i) {
        walked.push_back(NameOf(control));
        control = GetNextDlgTabItem(window->Handle(), control, FALSE);
    }
    CHECK(walked == expected);
    CHECK(NameOf(control) == expected.front()); // and round again

    // The list begins with whatever has the focus at the start and needs one press fewer than
    // there are stops. It matches only if the initial focus is also first in the tab order.
    std::vector<std::string> tabbed{NameOf(GetFocus())};
    for (size_t i = 1; i < expected.size(); ++i) {
        window.Press(VK_TAB);
        tabbed.push_back(NameOf(GetFocus()));
    }
    CHECK(tabbed == expected);
}

TEST_CASE("Enter and Space press the focused button; Escape presses none")
{
    struct TRow
    {
        const char *button;
        UINT key;
        std::string status; // "" where nothing may happen
    };
    const TRow rows[] = {
        {"Button1", VK_RETURN, "Aktuální nastavení načteno"},
        {"Button1", VK_SPACE, "Aktuální nastavení načteno"},
        {"Button2", VK_RETURN, "Aktuální nastavení zapsáno"},
        {"Button2", VK_ESCAPE, ""},
        {"Button5", VK_ESCAPE, ""},
        // The lists at their defaults; the first card runs another routing after its restart.
        {"Button6", VK_SPACE,
         "Karta restartována; jinak než zvoleno: EUART1, EUART2, EUART3, EUART4"},
        {"ComboBox1", VK_ESCAPE, ""},
        {"ComboBox7", VK_RETURN, ""},
    };
    for (const TRow &row : rows) {
        const std::string button = row.button;
        // doctest tells subcases in a loop apart by name; key and button together keep rows such
        // as the two for Button2 distinct.
        SUBCASE((KeyName(row.key) + " on " + button).c_str())
        {
            TShownWindow window;
            SetFocus(window.Control(row.button));
            // Cleared after the window is up, so the trace holds just what the key press causes.
            fixture::ClearTrace();

            window.Press(row.key);

            // A row with no status expects the bar to keep its initial "Ok".
            CHECK(Status(window) == (row.status.empty() ? "Ok" : row.status));
            // Both sides are booleans: the trace must be empty in exactly the rows where nothing
            // may happen.
            CHECK(fixture::Trace().empty() == row.status.empty());
            // No key in the table may close the window, Escape included.
            CHECK(IsWindow(window->Handle()));
            CHECK(fixture::CardsLeftUnclean() == "");
        }
    }
}

TEST_CASE("the arrows change a focused routing list")
{
    TShownWindow window;
    HWND list = window.Control("ComboBox2"); // COM PC UART2, K2 on the extension by default
    SetFocus(list);
    // The default is entry 4, so Up gives 3; the first Down returns to 4 and the second has
    // nowhere further to go.
    window.Press(VK_UP);
    CHECK(ComboBox_GetCurSel(list) == 3);
    window.Press(VK_DOWN);
    window.Press(VK_DOWN);
    CHECK(ComboBox_GetCurSel(list) == 4); // the last entry stays the last
}

// "Konec" by Enter and Alt+F4 from any control end in FormClose, which closes a card left open.
TEST_CASE("Enter on Konec and Alt+F4 close the window through FormClose")
{
    for (const bool altF4 : {false, true}) {
        for (const char *focused : {"Button3", "ComboBox1"}) {
            // Enter closes only from Konec, while Alt+F4 must work from both controls. That leaves
            // three subcases out of four combinations.
            if (!altF4 && std::string(focused) != "Button3")
                continue;
            const std::string control = focused;
            SUBCASE((std::string(altF4 ? "Alt+F4" : "Enter") + " on " + control).c_str())
            {
                TShownWindow window;
                // Kept in a local because it is checked after the window has been destroyed.
                HWND main = window->Handle();
                SetFocus(window.Control(focused));
                // Imitates an operation that left its card open: the program's two globals and the
                // library must agree on card 1, or the close path would have nothing matching to
                // close.
                CardOpen = true;
                OpenCardIndex = 1;
                zavel_ox952::OX952_Open(1, 0);
                // Drops the setup's own open call from the trace.
                fixture::ClearTrace();

                if (altF4)
                    window.PressAltF4();
                else
                    window.Press(VK_RETURN);

                CHECK_FALSE(IsWindow(main));
                // The whole trace is compared, so one wait and then one close of card 1 are
                // expected, in that order and with no other call.
                CHECK(fixture::Trace() ==
                      fixture::TLines{fixture::expect::Sleep(1), fixture::expect::Close(1)});
                CHECK(fixture::CardsLeftUnclean() == "");
            }
        }
    }
}
