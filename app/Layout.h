#pragma once

// The main window as laid out: every control with its kind, name, place, text and tab place.
// Both windows build themselves from this table and their tests hold them to it.

#include "Routing.h"

#include <array>

struct TFormLayout
{
    const char *Name;
    const char *Caption;
    const char *ApplicationTitle; // what the taskbar shows
    int ClientWidth;
    int ClientHeight;
    const char *FontFace;
    int FontPoints;
    int FontCharHeight; // pixels, at 96 DPI
};

inline constexpr TFormLayout Form1Layout{"Form1",
                                         " VLM-3307Q  -  UART config  (v.1.02)",
                                         "VLM-3307Q - UART config",
                                         363,
                                         371,
                                         "MS Sans Serif",
                                         8,
                                         11};

enum class TControlKind
{
    Label,
    DropDownList,
    PushButton,
    StatusBar,
};

struct TControlRect
{
    int Left;
    int Top;
    int Width;
    int Height;
};

inline constexpr int NoTabPlace = -1;
inline constexpr int NoRoutingSlot = -1;
inline constexpr int ListItemHeight = 13;
inline constexpr int StatusPanelWidth = 50; // the last panel stretches to the bar's right edge

struct TControlLayout
{
    TControlKind Kind;
    const char *Name;
    TControlRect Rect; // in the client area; a label's width is that of its text
    const char *Text;  // caption of a label or button; nullptr for lists and the status bar
    int TabPlace;      // 0 first; NoTabPlace for controls that take no focus
    int RoutingSlot;   // for the UART lists and their labels: the slot in RoutingSlots
    const char *Buddy; // for a label: the list it names
};

namespace layout_detail {
constexpr TControlLayout UartLabel(const char *name, int top, int width, int slot)
{
    return {TControlKind::Label, name, {16, top, width, 13},   RoutingSlots[slot].Label,
            NoTabPlace,          slot, RoutingSlots[slot].List};
}
constexpr TControlLayout UartList(int top, int tabPlace, int slot)
{
    return {TControlKind::DropDownList,
            RoutingSlots[slot].List,
            {120, top, 225, 21},
            nullptr,
            tabPlace,
            slot,
            nullptr};
}
constexpr TControlLayout Button(const char *name, TControlRect rect, const char *text, int tabPlace)
{
    return {TControlKind::PushButton, name, rect, text, tabPlace, NoRoutingSlot, nullptr};
}
} // namespace layout_detail

// In the order the windows create them.
inline constexpr std::array<TControlLayout, 21> Form1Controls{{
    {TControlKind::Label,
     "Label3",
     {16, 16, 53, 13},
     "Výběr karty",
     NoTabPlace,
     NoRoutingSlot,
     "ComboBox7"},
    {TControlKind::DropDownList,
     "ComboBox7",
     {16, 32, 329, 21},
     nullptr,
     12,
     NoRoutingSlot,
     nullptr},
    layout_detail::UartLabel("Label2", 88, 43, 2),
    layout_detail::UartList(80, 5, 2),
    layout_detail::UartLabel("Label1", 112, 43, 3),
    layout_detail::UartList(104, 6, 3),
    layout_detail::UartLabel("Label9", 136, 43, 4),
    layout_detail::UartList(128, 7, 4),
    layout_detail::UartLabel("Label10", 160, 43, 5),
    layout_detail::UartList(152, 8, 5),
    layout_detail::UartLabel("Label5", 184, 80, 0),
    layout_detail::UartList(176, 3, 0),
    layout_detail::UartLabel("Label4", 208, 80, 1),
    layout_detail::UartList(200, 4, 1),
    layout_detail::Button("Button1", {16, 256, 161, 21}, "Načíst aktuální nastavení", 2),
    layout_detail::Button("Button2", {184, 256, 161, 21}, "Zapsat aktuální nastavení", 9),
    layout_detail::Button("Button4", {16, 288, 161, 21}, "Načíst nastavení z EEPROM", 10),
    layout_detail::Button("Button5", {184, 288, 161, 21}, "Zapsat nastavení do EEPROM", 11),
    layout_detail::Button("Button6", {16, 320, 75, 21}, "Restart", 13),
    layout_detail::Button("Button3", {272, 320, 75, 21}, "Konec", 0),
    // Tab place 1 is the status bar's, which takes no focus.
    {TControlKind::StatusBar,
     "StatusBar1",
     {0, 352, 363, 19},
     nullptr,
     NoTabPlace,
     NoRoutingSlot,
     nullptr},
}};

// The list position a list starts with: its slot's default for a routing list, none for the
// card list.
constexpr int DefaultPosition(const TControlLayout &control)
{
    return control.RoutingSlot == NoRoutingSlot ? -1
                                                : RoutingSlots[control.RoutingSlot].DefaultPosition;
}
