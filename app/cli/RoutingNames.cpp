/*
 * Translates between table indexes and the names a user types, through arrays that run parallel to
 * the routing tables. Lookups go through one template that compares case-folded text and yields an
 * index, or nullopt for an unknown name; the help text is built from the same arrays, so it lists
 * what the lookups accept.
 */
#include "RoutingNames.h"

#include "Routing.h"

#include <array>
#include <cctype>

namespace {

// Beside RoutingSlots and RoutingChoices, in the same order.
constexpr std::array<const char *, RoutingSlots.size()> UartNames{"UART1",  "UART2",  "EUART1",
                                                                  "EUART2", "EUART3", "EUART4"};
// A new routing choice needs its name here: a missing one leaves a null pointer, which Find cannot
// turn into a string.
constexpr std::array<const char *, RoutingChoices.size()> ConnectorNames{"none", "K1", "K2",
                                                                         "EXT-K1", "EXT-K2"};

// Only ASCII letters fold; the window's Czech letters must match as written.
std::string Folded(const std::string &text)
{
    std::string folded = text;
    for (char &c : folded)
        if (static_cast<unsigned char>(c) < 0x80)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// The first match wins: "ext-k1" folds to the same text as "EXT-K1" and gives 3.
template <size_t N>
std::optional<int> Find(const std::string &name, const std::array<const char *, N> &shortNames,
                        const char *(*longName)(size_t))
{
    const std::string wanted = Folded(name);
    for (size_t i = 0; i < N; ++i)
        if (wanted == Folded(shortNames[i]) || wanted == Folded(longName(i)))
            return static_cast<int>(i);
    return std::nullopt;
}

} // namespace

// A slot outside the table, negative ones included, makes at() throw std::out_of_range.
const char *UartName(int slot)
{
    return UartNames.at(static_cast<size_t>(slot));
}

const char *ConnectorName(int position)
{
    // Checked before the cast, since -1 would become a huge index.
    if (position < 0 || position >= static_cast<int>(ConnectorNames.size()))
        return "?";
    return ConnectorNames[static_cast<size_t>(position)];
}

std::optional<int> SlotForName(const std::string &name)
{
    return Find(name, UartNames, [](size_t i) { return RoutingSlots[i].Label; });
}

std::optional<int> PositionForName(const std::string &name)
{
    return Find(name, ConnectorNames, [](size_t i) { return RoutingChoices[i]; });
}

std::string NamesHelp()
{
    std::string text = "UART (velikost písmen nerozhoduje):\n";
    for (size_t i = 0; i < UartNames.size(); ++i)
        text += std::string("  ") + UartNames[i] + "  = " + RoutingSlots[i].Label + "\n";
    text += "Konektory:\n";
    for (size_t i = 0; i < ConnectorNames.size(); ++i)
        text += std::string("  ") + ConnectorNames[i] + "  = " + RoutingChoices[i] + "\n";
    return text;
}
