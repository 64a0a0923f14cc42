#pragma once

// Works the real main window the way a user does. Every window has its own driver; the tables of
// cases run unchanged through each.

#include "Unit1.h"

#include <memory>
#include <string>
#include <vector>

class TFormDriver
{
public:
    virtual ~TFormDriver() = default;

    // The window's logic, for what a user cannot do: set a status text, run a bare frame.
    virtual TForm1 &Form() = 0;

    // Presses a button ("Button1") with the mouse.
    virtual void Click(const std::string &button) = 0;
    // Closes the window with its close box.
    virtual void CloseBox() = 0;
    virtual bool IsShown() const = 0;

    virtual std::vector<std::string> Cards() const = 0;
    virtual int SelectedCard() const = 0;
    virtual void SelectCard(int position) = 0;

    // Selected positions of the six routing lists, in slot order (COM PC UART1 first); -1 where
    // none is selected.
    virtual std::vector<int> Routing() const = 0;
    // Picks the positions as a user would, one list after another.
    virtual void SetRouting(const std::vector<int> &positions) = 0;

    virtual std::string Status() const = 0;
    // The texts of the boxes the window showed over itself so far, each closed with its OK as it
    // appeared.
    virtual std::vector<std::string> Boxes() const = 0;
    // What the window's logic reported for the last thing done: the value the front ends act on.
    TOutcomeKind Outcome() { return Form().LastOutcome().Kind; }
};

// Creates the main window, which runs discovery, and shows it. Each window's driver defines it.
std::unique_ptr<TFormDriver> OpenForm1();
