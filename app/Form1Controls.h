#pragma once

// What the form's logic needs of a window's controls. Each window (Qt, Win32) implements it; the
// logic knows no GUI toolkit. Texts are UTF-8.

#include <string>

class TForm1Controls
{
public:
    static constexpr int NoSelection = -1;

    // The six routing lists, by slot (RoutingSlots order): the selected position or NoSelection.
    virtual int RoutingPosition(int slot) const = 0;
    virtual void SetRoutingPosition(int slot, int position) = 0;

    // The card list, ComboBox7.
    virtual void ClearCards() = 0;
    virtual void AppendCard(const std::string &text) = 0;
    virtual void SelectCard(int position) = 0;
    virtual int SelectedCard() const = 0;

    // The status bar's single panel.
    virtual void SetStatusText(const std::string &text) = 0;

    // Closes the window the way its close box does, so the close handler runs.
    virtual void CloseWindow() = 0;

    // While a call into the card library goes on (card_host.h): the window answers the system's
    // messages, so that it repaints and moves, but lets no input of the user's reach the form in
    // the middle of its handler. With `show`, a window not yet shown is shown first.
    virtual void KeepAlive(bool show) { (void)show; }

protected:
    ~TForm1Controls() = default;
};
