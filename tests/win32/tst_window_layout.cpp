// Every control of the Win32 window against the layout table: class, place, text or entries,
// styles and default choice, at the system DPI and in the font the system actually selected.

#include "DpiScale.h"
#include "Routing.h"
#include "Utf16.h"
#include "WindowProbe.h"

#include <doctest.h>

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

std::wstring ExpectedClass(TControlKind kind)
{
    switch (kind) {
    case TControlKind::Label:
        return L"Static";
    case TControlKind::DropDownList:
        return L"ComboBox";
    case TControlKind::PushButton:
        return L"Button";
    case TControlKind::StatusBar:
        return L"msctls_statusbar32";
    }
    return L"";
}

std::vector<std::string> Narrowed(const std::vector<std::wstring> &texts)
{
    std::vector<std::string> narrow;
    for (const std::wstring &text : texts)
        narrow.push_back(Narrow(text));
    return narrow;
}

const std::vector<std::string> DefaultCards = {
    "VLM-3307Q (Index=1, BUS=3, SLOT=5, sn. SIM-0001)",
    "VLM-3307Q (Index=2, BUS=3, SLOT=6, sn. SIM-0002)",
};

BOOL CALLBACK KeepTip(HWND found, LPARAM into)
{
    if (ClassOf(found) == TOOLTIPS_CLASSW)
        *reinterpret_cast<HWND *>(into) = found;
    return TRUE;
}

} // namespace

TEST_CASE("every control has the class, place, text and styles of its layout entry")
{
    TShownWindow window;
    const int dpi = SystemDpi();
    // Every control's row runs the case from its top: told on the first alone.
    static bool told = false;
    if (!std::exchange(told, true))
        MESSAGE("system DPI ", dpi, ", font face ", Narrow(FaceOf(window.Control("Label3"))));
    for (const TControlLayout &layout : Form1Controls) {
        const std::string name = layout.Name;
        SUBCASE(name.c_str())
        {
            HWND control = window.Control(layout.Name);
            REQUIRE(control != nullptr);
            CHECK(_wcsicmp(ClassOf(control).c_str(), ExpectedClass(layout.Kind).c_str()) == 0);
            CHECK(GetDlgCtrlID(control) != IDOK);
            CHECK(GetDlgCtrlID(control) != IDCANCEL);

            const RECT expected = Scaled(layout.Rect, dpi);
            const RECT place = PlaceOf(control);
            CHECK(place.left == expected.left);
            CHECK(place.top == expected.top);
            CHECK(place.bottom - place.top == expected.bottom - expected.top);
            if (layout.Kind != TControlKind::Label)
                CHECK(place.right - place.left == expected.right - expected.left);

            const LONG style = GetWindowLongW(control, GWL_STYLE);
            CHECK((style & WS_VISIBLE) != 0);
            CHECK(((style & WS_TABSTOP) != 0) == (layout.TabPlace != NoTabPlace));
            switch (layout.Kind) {
            case TControlKind::Label:
                CHECK(Narrow(TextOf(control)) == layout.Text);
                CHECK((style & SS_TYPEMASK) == SS_LEFTNOWORDWRAP);
                CHECK((style & SS_NOPREFIX) != 0);
                break;
            case TControlKind::PushButton:
                CHECK(Narrow(TextOf(control)) == layout.Text);
                CHECK((style & BS_TYPEMASK) == BS_PUSHBUTTON);
                break;
            case TControlKind::DropDownList:
                CHECK((style & 3) == CBS_DROPDOWNLIST);
                if (layout.RoutingSlot == NoRoutingSlot) {
                    CHECK(Narrowed(EntriesOf(control)) == DefaultCards);
                    CHECK(ComboBox_GetCurSel(control) == 0);
                } else {
                    CHECK(Narrowed(EntriesOf(control)) ==
                          std::vector<std::string>(RoutingChoices.begin(), RoutingChoices.end()));
                    CHECK(ComboBox_GetCurSel(control) == DefaultPosition(layout));
                }
                CHECK(SendMessageW(control, CB_GETITEMHEIGHT, 0, 0) == Scaled(ListItemHeight, dpi));
                break;
            case TControlKind::StatusBar: {
                CHECK((style & CCS_NORESIZE) != 0);
                CHECK((style & CCS_NOPARENTALIGN) != 0);
                CHECK((style & SBARS_SIZEGRIP) == 0);
                int rights[4] = {};
                CHECK(SendMessageW(control, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(rights)) == 1);
                CHECK((rights[0] == -1 || rights[0] >= place.right - place.left));
                CHECK(Narrow(StatusOf(control)) == "Ok");
                break;
            }
            }
        }
    }
}

// A status wider than the bar is cut at its edge; hovering over the bar then shows it whole in a
// tip, and shows no tip where the status fits.
TEST_CASE("a status cut at the bar's edge is whole in the bar's tip")
{
    TShownWindow window;
    HWND bar = window.Control("StatusBar1");
    HWND tip = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), KeepTip, reinterpret_cast<LPARAM>(&tip));
    REQUIRE(tip != nullptr);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    REQUIRE(SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)));
    CHECK(tool.hwnd == bar);
    CHECK((tool.uFlags & TTF_SUBCLASS) != 0);

    // What the tip asks the window for as it is about to show.
    const auto tipText = [&] {
        NMTTDISPINFOW display{};
        display.hdr.hwndFrom = tip;
        display.hdr.idFrom = tool.uId;
        display.hdr.code = TTN_GETDISPINFOW;
        SendMessageW(GetParent(bar), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&display));
        return Narrow(display.lpszText ? display.lpszText : display.szText);
    };
    const std::string cut = "Karta nastavení nepřijala, vráceno předchozí nastavení; jinak než "
                            "zvoleno: UART1, UART2, EUART1, EUART2, EUART3, EUART4";
    window->Form().SetStatus(cut);
    RECT part{};
    SendMessageW(bar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&part));
    CHECK(ExtentIn(bar, Widen(cut)).cx > part.right - part.left);
    CHECK(tipText() == cut);

    window->Form().SetStatus("Aktuální nastavení zapsáno");
    CHECK(tipText() == "");
}

// The labels' width comes from their text in the font actually selected, whatever face stands
// in for "MS Sans Serif".
TEST_CASE("labels take the width of their text and never wrap")
{
    TShownWindow window;
    for (const TControlLayout &layout : Form1Controls) {
        if (layout.Kind != TControlKind::Label)
            continue;
        const std::string name = layout.Name;
        SUBCASE(name.c_str())
        {
            HWND label = window.Control(layout.Name);
            const std::wstring text = TextOf(label);
            const SIZE extent = ExtentIn(label, text);
            const RECT place = PlaceOf(label);
            CHECK(place.right - place.left == extent.cx);
            CHECK(extent.cy <= place.bottom - place.top);
            // Word-wrapped at its own width the text would still take a single line.
            HDC dc = GetDC(label);
            HGDIOBJ previous = SelectObject(dc, GetWindowFont(label));
            RECT wrapped{0, 0, place.right - place.left, 0};
            DrawTextW(dc, text.c_str(), -1, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            SelectObject(dc, previous);
            ReleaseDC(label, dc);
            CHECK(wrapped.bottom == extent.cy);
        }
    }
}

TEST_CASE("no text is clipped")
{
    TShownWindow window;
    const int dpi = SystemDpi();
    for (const TControlLayout &layout : Form1Controls) {
        const std::string name = layout.Name;
        SUBCASE(name.c_str())
        {
            HWND control = window.Control(layout.Name);
            const RECT place = PlaceOf(control);
            const int width = place.right - place.left;
            const int height = place.bottom - place.top;
            if (layout.Kind == TControlKind::PushButton) {
                // Inside the button's 3D edge and its focus rectangle, a pixel each side.
                const int inside = width - 2 * (GetSystemMetrics(SM_CXEDGE) + 2);
                const SIZE extent = ExtentIn(control, TextOf(control));
                CHECK(extent.cx <= inside);
                CHECK(extent.cy <= height - 2 * GetSystemMetrics(SM_CYEDGE));
            }
            if (layout.Kind == TControlKind::DropDownList) {
                COMBOBOXINFO info{};
                info.cbSize = sizeof info;
                REQUIRE(GetComboBoxInfo(control, &info));
                const int field = info.rcItem.right - info.rcItem.left;
                const int dropped =
                    static_cast<int>(SendMessageW(control, CB_GETDROPPEDWIDTH, 0, 0));
                int widest = 0;
                for (const std::wstring &entry : EntriesOf(control))
                    widest = std::max<int>(widest, ExtentIn(control, entry).cx);
                CAPTURE(widest);
                CAPTURE(field);
                if (layout.RoutingSlot != NoRoutingSlot)
                    CHECK(widest <= field);
                else // the card list's popup widens to its entries
                    CHECK(widest + 2 * Scaled(2, dpi) <= dropped - GetSystemMetrics(SM_CXVSCROLL));
                CHECK(MetricsOf(control).tmHeight <= info.rcItem.bottom - info.rcItem.top);
                CHECK(MetricsOf(control).tmHeight <= SendMessageW(control, CB_GETITEMHEIGHT, 0, 0));
            }
            if (layout.Kind == TControlKind::StatusBar) {
                CHECK(MetricsOf(control).tmHeight <= height - 2 * GetSystemMetrics(SM_CYEDGE));
            }
        }
    }
}

TEST_CASE("the font is MS Sans Serif at 8 points at the system DPI")
{
    TShownWindow window;
    const int dpi = SystemDpi();
    for (const TControlLayout &layout : Form1Controls) {
        const std::string name = layout.Name;
        SUBCASE(name.c_str())
        {
            LOGFONTW font{};
            REQUIRE(GetObjectW(GetWindowFont(window.Control(layout.Name)), sizeof font, &font) !=
                    0);
            CHECK(Narrow(font.lfFaceName) == Form1Layout.FontFace);
            CHECK(font.lfHeight == -MulDiv(Form1Layout.FontPoints, dpi, 72));
        }
    }
    // The face that stands in keeps the character height asked for (11 px at 96 DPI), give or
    // take the pixel its hinting rounds to (Liberation Sans makes 15 of 16 at 144 DPI).
    const TEXTMETRICW metrics = MetricsOf(window.Control("Label3"));
    CHECK(std::abs(metrics.tmHeight - metrics.tmInternalLeading -
                   MulDiv(Form1Layout.FontPoints, dpi, 72)) <= 1);
}

// scripts/windows-window-tests.sh sets the prefix's DPI (LogPixels) and names it here, so a
// setting that did not take fails rather than testing 96 DPI again.
TEST_CASE("the process runs at the DPI the test run set")
{
    const char *expected = std::getenv("VLM_EXPECTED_DPI");
    REQUIRE_MESSAGE(expected != nullptr, "VLM_EXPECTED_DPI is not set");
    CHECK(SystemDpi() == std::atoi(expected));
}
