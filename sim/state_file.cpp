#include "state_file.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace sim {

namespace {

const char *const Header = "VLM-3307Q simulated cards 1";

std::string Codes(const std::array<uint8_t, RoutingRegisters> &codes)
{
    std::string text;
    for (uint8_t code : codes)
        text += " " + std::to_string(code);
    return text;
}

bool ReadCodes(std::istringstream &words, std::array<uint8_t, RoutingRegisters> &codes)
{
    for (uint8_t &code : codes) {
        unsigned value = 0;
        if (!(words >> value) || value > 0xFF)
            return false;
        code = static_cast<uint8_t>(value);
    }
    return true;
}

bool Flush(std::FILE *file)
{
    if (std::fflush(file) != 0)
        return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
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

    std::vector<TCard> cards = machine.Cards;
    std::vector<bool> seen(cards.size(), false);
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string card, routing, eeprom, control;
        size_t index = 0;
        uint32_t controlValue = 0;
        std::array<uint8_t, RoutingRegisters> live{}, stored{};
        if (!(words >> card >> index) || card != "card" || !(words >> routing) ||
            routing != "routing" || !ReadCodes(words, live) || !(words >> eeprom) ||
            eeprom != "eeprom" || !ReadCodes(words, stored) || !(words >> control) ||
            control != "control" || !(words >> controlValue) || !(words >> std::ws).eof())
            return "unreadable line '" + line + "'";
        if (index >= cards.size() || seen[index])
            return "card " + std::to_string(index) + " does not fit the scenario";
        seen[index] = true;
        cards[index].Routing = live;
        cards[index].Eeprom = stored;
        cards[index].RestartControl = controlValue;
    }
    for (bool present : seen)
        if (!present)
            return "a card of the scenario is missing";
    machine.Cards = std::move(cards);
    return {};
}

std::string SaveState(const std::string &state, const std::string &path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target(path);
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), error);

    const fs::path temporary = target.string() + ".tmp";
    std::FILE *file = std::fopen(temporary.string().c_str(), "wb");
    if (!file)
        return "cannot write " + temporary.string();
    const bool written =
        std::fwrite(state.data(), 1, state.size(), file) == state.size() && Flush(file);
    if (std::fclose(file) != 0 || !written) {
        fs::remove(temporary, error);
        return "cannot write " + temporary.string();
    }
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        return "cannot replace " + path + ": " + error.message();
    }
    return {};
}

} // namespace sim
