#pragma once

// The simulated cards' live routing, EEPROM and restart control, kept across runs like the state
// of a card in a running PC.
//
//   VLM-3307Q simulated cards 1
//   scenario <identifier of the scenario the state belongs to>
//   card <index> routing <6 bytes> eeprom <6 bytes> control <number>

#include "card_model.h"

#include <string>

namespace sim {

std::string StateText(const TMachine &machine);

// Applies a state to the machine's cards, in place. Returns what is wrong with it (nothing is
// applied then), or an empty string.
std::string ApplyState(const std::string &text, TMachine &machine);

// Writes a state text (StateText) to a new temporary file beside `path` and renames it over
// `path`, so the file is either the old state or the new one, never a torn mixture, and a link
// at `path` is replaced rather than written through. Returns an error or "".
std::string SaveState(const std::string &state, const std::string &path);

} // namespace sim
