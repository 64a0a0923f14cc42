#include "Output.h"

#include "RoutingNames.h"

#include <nlohmann/json.hpp>

namespace {

using TJson = nlohmann::ordered_json;

TJson CardJson(const TCardEntry &card)
{
    return {{"index", card.Index},
            {"bus", card.Bus},
            {"slot", card.Slot},
            {"serial", card.Serial},
            {"text", card.Text}};
}

TJson RoutingJson(const TRoutingPositions &routing)
{
    TJson json = TJson::object();
    for (size_t slot = 0; slot < routing.size(); ++slot) {
        const int position = routing[slot];
        const bool chosen = position >= 0 && position < static_cast<int>(RoutingChoices.size());
        json[UartName(static_cast<int>(slot))] = {
            {"connector", chosen ? TJson(ConnectorName(position)) : TJson(nullptr)},
            {"text",
             chosen ? TJson(RoutingChoices[static_cast<size_t>(position)]) : TJson(nullptr)}};
    }
    return json;
}

} // namespace

std::string TextResult(TCommand command, const TOutcome &outcome)
{
    std::string text;
    if (command == TCommand::List)
        for (const TCardEntry &card : outcome.Cards)
            text += card.Text + "\n";
    if (outcome.Changed)
        text += *outcome.Changed ? "changed\n" : "unchanged\n";
    if (outcome.Routing)
        for (size_t slot = 0; slot < outcome.Routing->size(); ++slot)
            text += std::string(UartName(static_cast<int>(slot))) + ": " +
                    ConnectorName((*outcome.Routing)[slot]) + "\n";
    return text;
}

std::string JsonResult(TCommand command, const TOutcome &outcome)
{
    TJson json = {{"command", CommandName(command)}, {"cards", TJson::array()}};
    for (const TCardEntry &card : outcome.Cards)
        json["cards"].push_back(CardJson(card));
    if (outcome.Card)
        json["card"] = CardJson(*outcome.Card);
    if (outcome.Routing)
        json["routing"] = RoutingJson(*outcome.Routing);
    if (outcome.Changed)
        json["changed"] = *outcome.Changed;
    json["status"] = outcome.Status;
    return json.dump(2) + "\n";
}
