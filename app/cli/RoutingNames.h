#pragma once

// The short names a command line uses for the UARTs and the connectors, beside the window's own
// texts, which are accepted too.

#include <optional>
#include <string>

// The short name of each UART, by slot (RoutingSlots order).
const char *UartName(int slot);

// The short name of each connector, by list position (RoutingChoices order); "?" for a list with
// no selection.
const char *ConnectorName(int position);

// Case-insensitive; a short name or the window's label / list text.
std::optional<int> SlotForName(const std::string &name);
std::optional<int> PositionForName(const std::string &name);

// Every name, for --help.
std::string NamesHelp();
