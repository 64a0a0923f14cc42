#pragma once

// Controls that show nothing, so that timing the form's logic times the card library's calls
// and waits and no window.

#include "Form1Controls.h"

class TNullControls final : public TForm1Controls
{
public:
    int RoutingPosition(int) const override { return NoSelection; }
    void SetRoutingPosition(int, int) override {}
    void ClearCards() override {}
    void AppendCard(const std::string &) override {}
    void SelectCard(int) override {}
    int SelectedCard() const override { return NoSelection; }
    void SetStatusText(const std::string &) override {}
    void CloseWindow() override {}
};
