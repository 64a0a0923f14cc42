// Restarting the selected card through its restart control byte.

#include "CaseSupport.h"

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
        CAPTURE(row.control);
        UseMachine(sim::DefaultMachine());
        sim::Machine().Cards[2].RestartControl = row.control;
        auto window = OpenForm1();
        window->SelectCard(1); // the card at library index 2
        ClearTrace();

        window->Click("Button6");

        CHECK_TRACE(expect::Frame(2,
                                  {expect::Read13(2, 6), expect::Write13(2, 6, row.held),
                                   expect::Sleep(10), expect::Write13(2, 6, row.released)},
                                  true));
        CHECK(Card(2).RestartControl == row.released);
        CHECK(Card(2).Restarts == 1);
        CHECK(window->Status() == "Karta restartována");
        CHECK(window->Outcome() == TOutcomeKind::Done);
        CHECK_CARDS_LEFT_CLEAN();
    }
}

TEST_CASE("restart leaves the lists as they are")
{
    UseMachine(sim::DefaultMachine());
    auto window = OpenForm1();
    window->SetRouting({0, 1, 2, 3, 4, 0});
    window->SelectCard(1);

    window->Click("Button6");

    CHECK(window->Routing() == std::vector<int>{0, 1, 2, 3, 4, 0});
    CHECK(window->SelectedCard() == 1);
    CHECK(window->Cards().size() == 2u);
    CHECK(window->Status() == "Karta restartována");
    CHECK(window->Outcome() == TOutcomeKind::Done);
    CHECK_CARDS_LEFT_CLEAN();
}
