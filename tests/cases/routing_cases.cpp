// Reading and writing the UART routing, live and through the card's EEPROM.

#include "CaseSupport.h"
#include "Routing.h"

#include <cstdio>

using namespace fixture;
using namespace cases;

namespace {

using TCodes = std::array<uint8_t, 6>;

// One card of the model, at index 0, with the given live and EEPROM routing.
void UseCard(TCodes live, TCodes eeprom)
{
    sim::TCard card = sim::MakeCard(Model, 1, 1, "SN");
    card.Routing = live;
    card.Eeprom = eeprom;
    UseMachine(MachineWith({card}));
}

// A register offset as the traces write it, for a row's name.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

} // namespace

TEST_CASE("connector codes map list positions both ways")
{
    const int codes[] = {0, 3, 4, 1, 2};
    for (int position = 0; position < 5; ++position) {
        SUBCASE(("position " + std::to_string(position)).c_str())
        {
            CHECK(int(CodeForPosition(position)) == codes[position]);
            CHECK(PositionForRegister(CodeForPosition(position)) == position);
        }
    }
    SUBCASE("register values beyond the codes")
    {
        CHECK(PositionForRegister(0xFFFFFF03u) == 1);
        CHECK(PositionForRegister(5) == -1);
        CHECK(PositionForRegister(0x0100u | 0xFFu) == -1);
    }
}

TEST_CASE("reading the live routing")
{
    UseCard({3, 4, 1, 2, 0, 0}, {0, 0, 0, 0, 0, 0});
    auto window = OpenForm1();
    window->SetRouting({0, 0, 0, 0, 0, 0});
    ClearTrace();

    window->Click("Button1");

    CHECK_TRACE(expect::Frame(0, expect::ReadRouting(0)));
    CHECK(window->Routing() == std::vector<int>{1, 2, 3, 4, 0, 0});
    CHECK(window->Status() == "Aktuální nastavení načteno");
    CHECK(window->Outcome() == TOutcomeKind::Done);
    CHECK_CARDS_LEFT_CLEAN();
}

// Writing clears all six registers first, then sets each slot's code, in slot order.
TEST_CASE("writing the live routing")
{
    struct TRow
    {
        const char *name;
        std::vector<int> positions;
        TCodes codes;
    };
    const TRow rows[] = {
        {"defaults", {3, 4, 1, 2, 0, 0}, {1, 2, 3, 4, 0, 0}},
        {"all unconnected", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"each connector once, EUARTs first", {0, 0, 4, 3, 2, 1}, {0, 0, 2, 1, 4, 3}},
    };
    for (const TRow &row : rows) {
        SUBCASE(row.name)
        {
            UseCard({0, 0, 0, 0, 0, 0}, {4, 4, 4, 4, 4, 4});
            auto window = OpenForm1();
            window->SetRouting(row.positions);
            ClearTrace();

            window->Click("Button2");

            CHECK_TRACE(expect::Frame(0, expect::PutRouting(0, row.codes)));
            CHECK(Card(0).Routing == row.codes);
            CHECK(Card(0).Eeprom == TCodes{4, 4, 4, 4, 4, 4});
            CHECK(window->Status() == "Aktuální nastavení zapsáno");
            CHECK(window->Outcome() == TOutcomeKind::Done);
            CHECK_CARDS_LEFT_CLEAN();
        }
    }
}

TEST_CASE("reloading the routing from the EEPROM")
{
    UseCard({1, 2, 3, 4, 0, 0}, {0, 0, 3, 4, 1, 2});
    auto window = OpenForm1();
    ClearTrace();

    window->Click("Button4");

    CHECK_TRACE(expect::Frame(0, expect::EepromCommand(0, 2) + expect::ReadRouting(0)));
    CHECK(Card(0).Routing == TCodes{0, 0, 3, 4, 1, 2});
    CHECK(window->Routing() == std::vector<int>{0, 0, 1, 2, 3, 4});
    CHECK(window->Status() == "Nastavení z EEPROM načteno");
    CHECK(window->Outcome() == TOutcomeKind::Done);
    CHECK_CARDS_LEFT_CLEAN();
}

// Storing writes, stores, has the card reload what it stored and shows it.
TEST_CASE("storing the routing in the EEPROM")
{
    UseCard({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0});
    auto window = OpenForm1();
    window->SetRouting({0, 3, 4, 1, 2, 0});
    ClearTrace();

    window->Click("Button5");

    const TCodes codes{0, 1, 2, 3, 4, 0};
    CHECK_TRACE(expect::Frame(0, expect::PutRouting(0, codes) + expect::EepromCommand(0, 1) +
                                     expect::EepromCommand(0, 2) + expect::ReadRouting(0)));
    CHECK(Card(0).Eeprom == codes);
    CHECK(Card(0).Routing == codes);
    CHECK(window->Routing() == std::vector<int>{0, 3, 4, 1, 2, 0});
    CHECK(window->Status() == "Nastavení do EEPROM zapsáno");
    CHECK(window->Outcome() == TOutcomeKind::Done);
    CHECK_CARDS_LEFT_CLEAN();
}

// The conflict check comes before anything else, the check for a list with no choice included.
TEST_CASE("a connector given twice is refused before any card is touched")
{
    // EUART3 and EUART4 both on K1 of the card; EUART1 moved off it, or left with no choice.
    const std::vector<int> conflicts[] = {{3, 4, 0, 2, 1, 1}, {3, 4, -1, 2, 1, 1}};
    for (const char *button : {"Button2", "Button5"}) {
        for (const bool withCard : {true, false}) {
            for (const std::vector<int> &positions : conflicts) {
                SUBCASE((std::string(button) + (withCard ? " with a card" : " with no card") +
                         (positions[2] == -1 ? "; EUART1 with no choice" : "; EUART1 unconnected"))
                            .c_str())
                {
                    if (withCard)
                        UseCard({1, 2, 3, 4, 0, 0}, {1, 2, 3, 4, 0, 0});
                    else
                        UseMachine(sim::TMachine{});
                    auto window = OpenForm1();
                    window->SetRouting(positions);
                    ClearTrace();

                    window->Click(button);

                    CHECK_TRACE(TLines{});
                    CHECK(window->Status() == Conflict);
                    CHECK(window->Outcome() == TOutcomeKind::Conflict);
                    // What the check found, for the command line to name: K1 of the card shared by
                    // EUART3 and EUART4; EUART1 with no choice where it has none.
                    const TRoutingCheck &refusal = window->Form().LastOutcome().Refusal;
                    REQUIRE(refusal.Conflicts.size() == 1u);
                    CHECK(refusal.Conflicts[0].Position == 1);
                    CHECK(refusal.Conflicts[0].Slots == std::vector<int>{4, 5});
                    CHECK(refusal.NothingChosen ==
                          (positions[2] == -1 ? std::vector<int>{2} : std::vector<int>{}));
                    CHECK(window->Routing() == positions);
                    CHECK_CARDS_LEFT_CLEAN();
                }
            }
        }
    }
}

// Each connector is checked: any one of the four shared, by two UARTs or more, and more than one
// shared at once, each named with its UARTs in slot order, and no card touched. A check that
// skipped any one of the four (tried on 2026-12-16, not committed) failed this table, the table of
// every byte value and the command line's table of shared connectors.
TEST_CASE("every connector given to more than one UART is refused and named")
{
    struct TRow
    {
        const char *name;
        std::vector<int> positions;
        std::vector<TConnectorConflict> conflicts;
    };
    const TRow rows[] = {
        {"the card's K1 for COM PC UART1 and EUART3", {1, 2, 3, 4, 1, 0}, {{1, {0, 4}}}},
        {"the card's K2 for COM PC UART2 and EUART4", {1, 2, 3, 4, 0, 2}, {{2, {1, 5}}}},
        {"the extension's K1 for EUART1 and EUART3", {1, 2, 3, 4, 3, 0}, {{3, {2, 4}}}},
        {"the extension's K2 for EUART2 and EUART4", {1, 2, 3, 4, 0, 4}, {{4, {3, 5}}}},
        {"the extension's K1 for both COM PC UARTs", {3, 3, 0, 0, 0, 0}, {{3, {0, 1}}}},
        {"the card's K2 for three UARTs", {2, 0, 2, 1, 2, 0}, {{2, {0, 2, 4}}}},
        {"the extension's K2 for all six UARTs", {4, 4, 4, 4, 4, 4}, {{4, {0, 1, 2, 3, 4, 5}}}},
        {"the card's K1 and the extension's K2, each twice",
         {1, 4, 1, 4, 0, 0},
         {{1, {0, 2}}, {4, {1, 3}}}},
        {"the card's K2 twice and the extension's K1 three times",
         {3, 2, 3, 0, 3, 2},
         {{2, {1, 5}}, {3, {0, 2, 4}}}},
        {"both of the extension's connectors, each twice",
         {1, 2, 3, 4, 4, 3},
         {{3, {2, 5}}, {4, {3, 4}}}},
        {"three connectors, each twice",
         {1, 1, 2, 2, 3, 3},
         {{1, {0, 1}}, {2, {2, 3}}, {3, {4, 5}}}},
    };
    for (const TRow &row : rows) {
        for (const char *button : {"Button2", "Button5"}) {
            SUBCASE((std::string(button) + ": " + row.name).c_str())
            {
                UseCard({1, 2, 3, 4, 0, 0}, {1, 2, 3, 4, 0, 0});
                auto window = OpenForm1();
                window->SetRouting(row.positions);
                ClearTrace();

                window->Click(button);

                CHECK_TRACE(TLines{});
                CHECK(window->Status() == Conflict);
                CHECK(window->Outcome() == TOutcomeKind::Conflict);
                const TRoutingCheck &refusal = window->Form().LastOutcome().Refusal;
                CHECK(DescribedConflicts(refusal.Conflicts) == DescribedConflicts(row.conflicts));
                CHECK(refusal.NothingChosen.empty());
                CHECK(window->Routing() == row.positions);
                CHECK(Card(0).Routing == TCodes{1, 2, 3, 4, 0, 0});
                CHECK(Card(0).Eeprom == TCodes{1, 2, 3, 4, 0, 0});
                CHECK_CARDS_LEFT_CLEAN();
            }
        }
    }
}

// Only a write refuses a double assignment; reading shows the card as it is.
TEST_CASE("a double assignment on the card is shown as it is")
{
    const std::pair<const char *, std::string> reads[] = {
        {"Button1", "Aktuální nastavení načteno"},
        {"Button4", "Nastavení z EEPROM načteno"},
    };
    for (const auto &read : reads) {
        // Plain names, not a structured binding: CAPTURE keeps its value in a lambda.
        const char *const button = read.first;
        const std::string &status = read.second;
        SUBCASE(button)
        {
            UseCard({3, 3, 0, 0, 4, 4}, {3, 3, 0, 0, 4, 4});
            auto window = OpenForm1();

            window->Click(button);
            CHECK(window->Routing() == std::vector<int>{1, 1, 0, 0, 2, 2});
            CHECK(window->Status() == status);
            CHECK(window->Outcome() == TOutcomeKind::Done);

            ClearTrace();
            window->Click("Button2");
            CHECK(window->Status() == Conflict);
            CHECK(window->Outcome() == TOutcomeKind::Conflict);
            CHECK_TRACE(TLines{});
            CHECK_CARDS_LEFT_CLEAN();
        }
    }
}

// A register byte that is no connector code leaves its list empty; a write is then refused
// until a choice is made.
TEST_CASE("a byte that is no connector code is shown as no choice")
{
    UseCard({1, 7, 0xFF, 5, 0, 2}, {0, 0, 0, 0, 0, 0});
    auto window = OpenForm1();

    window->Click("Button1");
    CHECK(window->Routing() == std::vector<int>{3, -1, -1, -1, 0, 4});
    CHECK(window->Status() == "Aktuální nastavení načteno");
    CHECK(window->Outcome() == TOutcomeKind::Done);

    for (const char *button : {"Button2", "Button5"}) {
        SUBCASE(button)
        {
            ClearTrace();
            window->Click(button);
            CHECK_TRACE(TLines{});
            CHECK(window->Status() == NothingChosen);
            CHECK(window->Outcome() == TOutcomeKind::NothingChosen);
            CHECK(window->Form().LastOutcome().Refusal.Conflicts.empty());
            CHECK(window->Form().LastOutcome().Refusal.NothingChosen == std::vector<int>{1, 2, 3});
            CHECK(Card(0).Routing == TCodes{1, 7, 0xFF, 5, 0, 2});
        }
    }
    SUBCASE("a choice made, the write is made")
    {
        window->SetRouting({3, 0, 1, 2, 0, 4});
        window->Click("Button2");
        CHECK(Card(0).Routing == TCodes{1, 0, 3, 4, 0, 2});
    }
    CHECK_CARDS_LEFT_CLEAN();
}

// The command line's write: after the window's checks, lists that hold what was read from the
// card are not written again.
TEST_CASE("a write that would change nothing is not made")
{
    UseCard({1, 2, 3, 4, 0, 0}, {0, 0, 0, 0, 0, 0});
    auto window = OpenForm1();
    window->Click("Button1");
    const TRoutingPositions read = window->Form().ShownRouting();
    ClearTrace();

    window->Form().WriteChangedRouting(read);
    CHECK_TRACE(TLines{});
    CHECK(window->Status() == "Beze změny, nic nezapsáno");
    CHECK(window->Outcome() == TOutcomeKind::Unchanged);

    window->SetRouting({3, 4, 1, 2, 0, 0});
    window->Form().WriteChangedRouting(read);
    CHECK_TRACE(TLines{});
    CHECK(window->Outcome() == TOutcomeKind::Unchanged);

    window->SetRouting({1, 1, 0, 0, 0, 0});
    window->Form().WriteChangedRouting({1, 1, 0, 0, 0, 0});
    CHECK_TRACE(TLines{});
    CHECK(window->Status() == Conflict);
    CHECK(window->Outcome() == TOutcomeKind::Conflict);

    window->SetRouting({3, 4, 0, 0, 1, 2});
    window->Form().WriteChangedRouting(read);
    CHECK_TRACE(expect::Frame(0, expect::PutRouting(0, {1, 2, 0, 0, 3, 4})));
    CHECK(window->Status() == "Aktuální nastavení zapsáno");
    CHECK(window->Outcome() == TOutcomeKind::Done);
    CHECK_CARDS_LEFT_CLEAN();
}

// A card whose routing registers do not take a write (a broken driver or bus: the library reports
// a failure and the register keeps its value). The read-back after the write sees it: the routing
// the card had before is put back, the lists show what the card then holds, the status names the
// UARTs that differ from what was set, and a store sends no EEPROM command.
TEST_CASE("a routing the card does not take is reported, put back, shown and not stored")
{
    struct TRow
    {
        const char *button;
        std::vector<uint32_t> refused; // registers that take no write
        std::vector<int> positions;    // what the user sets
        std::vector<TRoutingNotTaken> notTaken;
        std::string differing; // the UARTs the status names
    };
    const std::string allButEuart34 = "COM PC UART1, COM PC UART2, EUART1, EUART2";
    const TRow rows[] = {
        // EUART2's register keeps K2 of the extension (code 2) while K2 of the card is written.
        {"Button2", {0x28C}, {3, 4, 1, 2, 0, 0}, {{3, 2, 4, 2}}, allButEuart34},
        {"Button5", {0x28C}, {3, 4, 1, 2, 0, 0}, {{3, 2, 4, 2}}, allButEuart34},
        // Its clearing write refused too, COM PC UART1 keeps K1 of the card; EUART4 keeps its 0.
        {"Button2",
         {0x280, 0x294},
         {0, 3, 4, 1, 0, 2},
         {{0, 0, 1, 3}, {5, 2, 0, 0}},
         allButEuart34 + ", EUART4"},
        {"Button5",
         {0x280, 0x294},
         {0, 3, 4, 1, 0, 2},
         {{0, 0, 1, 3}, {5, 2, 0, 0}},
         allButEuart34 + ", EUART4"},
    };
    const TCodes before{3, 4, 1, 2, 0, 0};
    for (const TRow &row : rows) {
        std::string name = std::string(row.button) + ": writes refused at";
        for (uint32_t offset : row.refused)
            name += " " + Hex(offset);
        SUBCASE(name.c_str())
        {
            sim::TCard card = sim::MakeCard(Model, 1, 1, "SN");
            card.Routing = before;
            card.Eeprom = before;
            card.WritesRefused.insert(row.refused.begin(), row.refused.end());
            UseMachine(MachineWith({card}));
            auto window = OpenForm1();
            window->SetRouting(row.positions);
            ClearTrace();

            window->Click(row.button);

            TCodes written{};
            for (size_t slot = 0; slot < written.size(); ++slot)
                written[slot] = static_cast<uint8_t>(CodeForPosition(row.positions[slot]));
            CHECK_TRACE(
                expect::Frame(0, expect::PutRouting(0, written) + expect::PutBack(0, before)));
            CHECK(Card(0).Routing == before);
            CHECK(Card(0).Eeprom == before);
            CHECK(window->Status() ==
                  "Karta nastavení nepřijala, vráceno předchozí nastavení; jinak než zvoleno: " +
                      row.differing);
            CHECK(window->Outcome() == TOutcomeKind::WriteNotTaken);
            CHECK(window->Routing() == std::vector<int>{1, 2, 3, 4, 0, 0});
            const TFormOutcome &outcome = window->Form().LastOutcome();
            CHECK(outcome.Restored);
            const std::vector<TRoutingNotTaken> &notTaken = outcome.NotTaken;
            REQUIRE(notTaken.size() == row.notTaken.size());
            for (size_t i = 0; i < notTaken.size(); ++i) {
                CAPTURE(i);
                CHECK(notTaken[i].Slot == row.notTaken[i].Slot);
                CHECK(notTaken[i].Written == row.notTaken[i].Written);
                CHECK(notTaken[i].Held == row.notTaken[i].Held);
                CHECK(int(notTaken[i].Byte) == int(row.notTaken[i].Byte));
            }
            CHECK_CARDS_LEFT_CLEAN();
        }
    }
}

// A byte that is no connector code cannot be written back: that UART is left unconnected, and the
// put-back is not complete.
TEST_CASE("a register that held no connector code is left unconnected when a write is put back")
{
    sim::TCard card = sim::MakeCard(Model, 1, 1, "SN");
    card.Routing = {3, 4, 1, 2, 0x07, 0};
    card.WritesRefused.insert(0x28C);
    UseMachine(MachineWith({card}));
    auto window = OpenForm1();
    window->SetRouting({3, 4, 1, 2, 0, 0});
    ClearTrace();

    window->Click("Button2");

    CHECK_TRACE(expect::Frame(0, expect::PutRouting(0, {1, 2, 3, 4, 0, 0}) +
                                     expect::PutBack(0, {3, 4, 1, 2, 0, 0})));
    CHECK(Card(0).Routing == TCodes{3, 4, 1, 2, 0, 0});
    CHECK(window->Routing() == std::vector<int>{1, 2, 3, 4, 0, 0});
    CHECK(window->Form().LastOutcome().Restored == false);
    CHECK(window->Status() == "Karta nastavení nepřijala a předchozí nastavení nelze vrátit; "
                              "jinak než zvoleno: COM PC UART1, COM PC UART2, EUART1, EUART2");
    CHECK_CARDS_LEFT_CLEAN();
}

// An EEPROM that takes the store command and stores nothing: the reload after the store brings
// its old routing back. The card is set to what the user chose again, and the status names the
// UARTs whose EEPROM copy is not what was stored.
TEST_CASE("a store the EEPROM does not take is reported, and the card runs what was set")
{
    sim::TCard card = sim::MakeCard(Model, 1, 1, "SN");
    card.Routing = {1, 2, 3, 4, 0, 0};
    card.Eeprom = {1, 2, 3, 4, 0, 0};
    card.EepromIgnoresStore = true;
    UseMachine(MachineWith({card}));
    auto window = OpenForm1();
    window->SetRouting({3, 4, 0, 0, 1, 2});
    ClearTrace();

    window->Click("Button5");

    const TCodes codes{1, 2, 0, 0, 3, 4};
    CHECK_TRACE(expect::Frame(0, expect::PutRouting(0, codes) + expect::EepromCommand(0, 1) +
                                     expect::EepromCommand(0, 2) + expect::ReadRouting(0) +
                                     expect::PutBack(0, codes)));
    CHECK(Card(0).Routing == codes);
    CHECK(Card(0).Eeprom == TCodes{1, 2, 3, 4, 0, 0});
    CHECK(window->Routing() == std::vector<int>{3, 4, 0, 0, 1, 2});
    CHECK(window->Status() == "EEPROM nastavení nepřijala (EUART1, EUART2, EUART3, EUART4), karta "
                              "běží se zvoleným nastavením");
    CHECK(window->Outcome() == TOutcomeKind::EepromNotTaken);
    const std::vector<TRoutingNotTaken> &notTaken = window->Form().LastOutcome().NotTaken;
    REQUIRE(notTaken.size() == 4u);
    // EUART1: none stored, K1 of the card (code 3) given back.
    CHECK(notTaken[0].Slot == 2);
    CHECK(notTaken[0].Written == 0);
    CHECK(notTaken[0].Held == 1);
    CHECK(notTaken[3].Slot == 5);
    CHECK(notTaken[3].Written == 2);
    CHECK(notTaken[3].Held == 0);
    CHECK_CARDS_LEFT_CLEAN();
}
