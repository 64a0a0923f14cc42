#pragma once

// The window's controls held in memory: the lists are positions, the card list is its texts and
// the status bar a string. The command line drives the form's logic through these.

#include "Form1Controls.h"
#include "Routing.h"

#include <array>
#include <string>
#include <vector>

class TMemoryControls : public TForm1Controls
{
public:
    TMemoryControls();

    int RoutingPosition(int slot) const override;
    void SetRoutingPosition(int slot, int position) override;
    void ClearCards() override;
    void AppendCard(const std::string &text) override;
    void SelectCard(int position) override;
    int SelectedCard() const override;
    void SetStatusText(const std::string &text) override;
    void CloseWindow() override;

    const std::vector<std::string> &Cards() const { return cards; }
    const std::string &Status() const { return status; }
    std::array<int, RoutingSlots.size()> Routing() const { return routing; }

private:
    std::array<int, RoutingSlots.size()> routing{};
    std::vector<std::string> cards;
    int selectedCard = NoSelection;
    std::string status;
};
