/*
 * Turns the cards' state into a line-based text and back, and puts such a text on disk. StateText
 * and ApplyState are a pair: a change to the words or their order in one needs the same in the
 * other and in ReadCardLine. ApplyState parses into TKept records of its own and touches the
 * machine only once the whole text has passed. SaveState knows nothing of the format.
 */
#include "state_file.h"

#include "file_system.h"
#include "printable.h"

#include <sstream>

namespace sim {

namespace {

const char *const Header = "VLM-3307Q simulated cards 1";

using TCodes = std::array<uint8_t, RoutingRegisters>;

std::string Codes(const TCodes &codes)
{
    std::string text;
    for (uint8_t code : codes)
        text += " " + std::to_string(code);
    return text;
}

bool ReadCodes(std::istringstream &words, TCodes &codes)
{
    for (uint8_t &code : codes) {
        // Read as a number first: extracting straight into a uint8_t would take one character, so
        // "12" would give the character '1'. 256 is refused, not cut to 0.
        unsigned value = 0;
        if (!(words >> value) || value > 0xFF)
            return false;
        code = static_cast<uint8_t>(value);
    }
    return true;
}

struct TKept
{
    TCodes Routing{};
    TCodes Eeprom{};
    uint32_t Control = 0;
};

bool ReadCardLine(const std::string &line, size_t &index, TKept &kept)
{
    std::istringstream words(line);
    std::string card, routing, eeprom, control;
    // The chain reads the words strictly in this order and stops at the first that does not fit.
    // The last test refuses anything but blanks after the number, so "control 32 x" fails.
    return (words >> card >> index) && card == "card" && (words >> routing) &&
           routing == "routing" && ReadCodes(words, kept.Routing) && (words >> eeprom) &&
           eeprom == "eeprom" && ReadCodes(words, kept.Eeprom) && (words >> control) &&
           control == "control" && (words >> kept.Control) && (words >> std::ws).eof();
}

} // namespace

std::string StateText(const TMachine &machine)
{
    std::string text = std::string(Header) + "\nscenario " + machine.ScenarioId + "\n";
    for (size_t i = 0; i < machine.Cards.size(); ++i) {
        const TCard &card = machine.Cards[i];
        text += "card " + std::to_string(i) + " routing" + Codes(card.Routing) + " eeprom" +
                Codes(card.Eeprom) + " control " + std::to_string(card.RestartControl) + "\n";
    }
    return text;
}

std::string ApplyState(const std::string &text, TMachine &machine)
{
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != Header)
        return "not a state file of the simulated cards";
    if (!std::getline(lines, line) || line != "scenario " + machine.ScenarioId)
        return "it belongs to another scenario";

    std::vector<TKept> kept(machine.Cards.size());
    std::vector<bool> seen(machine.Cards.size(), false);
    while (std::getline(lines, line)) {
        size_t index = 0;
        TKept values;
        if (!ReadCardLine(line, index, values))
            return "unreadable line " + Quoted(line);
        // The range is tested first, as seen[index] is valid only below the card count. With two
        // cards, index 2 is refused, and so is a second line for card 0; the order of the lines is
        // free.
        if (index >= kept.size() || seen[index])
            return "card " + std::to_string(index) + " does not fit the scenario";
        seen[index] = true;
        kept[index] = values;
    }
    for (bool present : seen)
        if (!present)
            return "a card of the scenario is missing";
    // In place: a change under way holds a reference to its card.
    for (size_t i = 0; i < kept.size(); ++i) {
        machine.Cards[i].Routing = kept[i].Routing;
        machine.Cards[i].Eeprom = kept[i].Eeprom;
        machine.Cards[i].RestartControl = kept[i].Control;
    }
    return {};
}

std::string SaveState(const std::string &state, const std::string &path)
{
    std::string temporary;
    if (std::string error = WriteNewFile(path + ".tmp-", state, temporary); !error.empty())
        return error;
    if (std::string error = RenameReplacing(temporary, path); !error.empty()) {
        // Otherwise each failed save would leave another temporary file beside the state.
        RemoveFile(temporary);
        return error;
    }
    return {};
}

} // namespace sim
