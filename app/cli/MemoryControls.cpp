#include "MemoryControls.h"

// The lists start where the windows' lists start.
TMemoryControls::TMemoryControls()
{
    for (size_t slot = 0; slot < routing.size(); ++slot)
        routing[slot] = RoutingSlots[slot].DefaultPosition;
}

int TMemoryControls::RoutingPosition(int slot) const
{
    return routing.at(static_cast<size_t>(slot));
}

void TMemoryControls::SetRoutingPosition(int slot, int position)
{
    routing.at(static_cast<size_t>(slot)) = position;
}

void TMemoryControls::ClearCards()
{
    cards.clear();
    selectedCard = NoSelection;
}

void TMemoryControls::AppendCard(const std::string &text)
{
    cards.push_back(text);
}

void TMemoryControls::SelectCard(int position)
{
    selectedCard =
        position >= 0 && position < static_cast<int>(cards.size()) ? position : NoSelection;
}

int TMemoryControls::SelectedCard() const
{
    return selectedCard;
}

void TMemoryControls::SetStatusText(const std::string &text)
{
    status = text;
}

// There is no window to close; the program ends when its command is done.
void TMemoryControls::CloseWindow() {}
