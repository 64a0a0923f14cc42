// Restarting the selected card through its restart control byte.

#include "CaseSupport.h"

#include <cstdio>

using namespace fixture;
using namespace cases;

// Bits 4 and 5 set, 10 ms, bit 4 cleared with bit 5 kept; every other bit written back as read.
TEST_CASE("restart sets both restart bits, then clears bit 4")
{
    struct TRow
    {
        uint32_t control;
        uint32_t held;
        uint32_t released;
    };
    const TRow rows[] = {
        {0x00u, 0x30u, 0x20u},
        {0xCFu, 0xFFu, 0xEFu},
        {0x10u, 0x30u, 0x20u},
        {0xDEADBE0Fu, 0xDEADBE3Fu, 0xDEADBE2Fu},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFEFu},
        {0xFFFFFFCFu, 0xFFFFFFFFu, 0xFFFFFFEFu},
        {0x80000000u, 0x80000030u, 0x80000020u},
    };
    for (const TRow &row : rows) {
        char name[32];
        std::snprintf(name, sizeof name, "control 0x%X", row.control);
        SUBCASE(name)
        {
            UseMachine(sim::DefaultMachine());
            sim::Machine().Cards[2].RestartControl = row.control;
            auto window = OpenForm1();
            window->SelectCard(1);                  // the card at library index 2
            window->SetRouting({0, 0, 1, 2, 3, 4}); // what it runs after the restart
            ClearTrace();

            window->Click("Button6");

            CHECK_TRACE(expect::Frame(2,
                                      TLines{expect::Read13(2, 6), expect::Write13(2, 6, row.held),
                                             expect::Sleep(10), expect::Write13(2, 6, row.released),
                                             expect::Sleep(10), expect::Bar11(2)} +
                                          expect::ReadRouting(2),
                                      true));
            CHECK(Card(2).RestartControl == row.released);
            CHECK(Card(2).Restarts == 1);
            CHECK(window->Status() == "Karta restartována");
            CHECK(window->Outcome() == TOutcomeKind::Done);
            CHECK_CARDS_LEFT_CLEAN();
        }
    }
}

// The card runs its EEPROM's routing after a restart, which need not be what the lists held: a
// write without a store is gone. The lists show what the card runs, and the status names the
// UARTs that differ from what was set.
TEST_CASE("after a restart the lists show the routing the card runs")
{
    struct TRow
    {
        const char *name;
        std::vector<int> lists;
        bool written; // the lists written to the card, not stored, before the restart
        std::string status;
    };
    const TRow rows[] = {
        {"lists as the EEPROM", {0, 0, 1, 2, 3, 4}, false, "Karta restartována"},
        {"a write not stored",
         {0, 1, 2, 3, 4, 0},
         true,
         "Karta restartována; jinak než zvoleno: COM PC UART2, EUART1, EUART2, EUART3, EUART4"},
        {"lists never written",
         {3, 4, 0, 0, 1, 2},
         false,
         "Karta restartována; jinak než zvoleno: COM PC UART1, COM PC UART2, EUART1, EUART2, "
         "EUART3, EUART4"},
    };
    for (const TRow &row : rows) {
        SUBCASE(row.name)
        {
            UseMachine(sim::DefaultMachine());
            auto window = OpenForm1();
            window->SelectCard(1); // the card at library index 2, EEPROM 0 0 3 4 1 2
            window->SetRouting(row.lists);
            if (row.written)
                window->Click("Button2");

            window->Click("Button6");

            CHECK(Card(2).Routing == std::array<uint8_t, 6>{0, 0, 3, 4, 1, 2});
            CHECK(window->Routing() == std::vector<int>{0, 0, 1, 2, 3, 4});
            CHECK(window->SelectedCard() == 1);
            CHECK(window->Cards().size() == 2u);
            CHECK(window->Status() == row.status);
            CHECK(window->Outcome() == TOutcomeKind::Done);
            CHECK_CARDS_LEFT_CLEAN();
        }
    }
}
