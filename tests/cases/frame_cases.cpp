// The card operation frame: select, open, region base, work, close, report; closing the window;
// the routing defaults.

#include "CardLock.h"
#include "CaseSupport.h"
#include "LockHolder.h"
#include "ScratchDirectory.h"
#include "TestCardLock.h"
#include "zavel_ox952.h"

#include <chrono>

using namespace fixture;
using namespace cases;
using sim::TFunction;

TEST_CASE("with no card selected a card operation does nothing")
{
    for (const char *button : CardButtons) {
        SUBCASE(button)
        {
            UseMachine(MachineWith({sim::MakeCard(OtherModel, 1, 1, "OTHER")}));
            auto window = OpenForm1();
            REQUIRE(window->SelectedCard() == -1);
            window->Form().SetStatus("previous message");
            ClearTrace();

            window->Click(button);

            CHECK_TRACE(TLines{});
            CHECK(window->Status() == "previous message");
            CHECK(window->Outcome() == TOutcomeKind::NothingSelected);
            CHECK_CARDS_LEFT_CLEAN();
        }
    }
}

// The card list's position leads to the card's library number, which every call then uses.
TEST_CASE("the frame runs the sequence on the selected card")
{
    UseMachine(
        MachineWith({sim::MakeCard(OtherModel, 1, 1, "A"), sim::MakeCard(Model, 1, 2, "B"),
                     sim::MakeCard(OtherModel, 1, 3, "C"), sim::MakeCard(Model, 1, 4, "D")}));
    auto window = OpenForm1();
    window->SelectCard(1);
    ClearTrace();

    bool openDuringSequence = false;
    window->Form().RunCardOperation(
        zavel_ox952::OX952_BAR11_BaseAdr,
        [&] {
            openDuringSequence = CardOpen;
            zavel_ox952::OX952_MemWrite(RegionBase, 0x284, 2);
        },
        "hotovo", platform::TCardLock::TWork::Write);

    CHECK(CardNo == 3u);
    CHECK(openDuringSequence);
    CHECK_TRACE(expect::Frame(3, {expect::Write(3, 0x284, 2)}));
    CHECK(window->Status() == "hotovo");
    CHECK(window->Outcome() == TOutcomeKind::Done);
    CHECK_CARDS_LEFT_CLEAN();
}

// A refused open leaves the card alone; a refused region query closes it again at once. Either
// way no register is touched and the lists stay as they were.
TEST_CASE("a refused card is left alone")
{
    for (const std::string button : CardButtons) {
        for (const bool openRefused : {true, false}) {
            SUBCASE((button + (openRefused ? " open refused" : " region query refused")).c_str())
            {
                const bool secondRegion = button == "Button6";
                const TFunction regionQuery =
                    secondRegion ? TFunction::BAR13_BaseAdr : TFunction::BAR11_BaseAdr;

                sim::TCard card = sim::MakeCard(Model, 1, 1, "A");
                sim::SetRouting(card, {1, 2, 3, 4, 0, 0});
                UseMachine(MachineWith({card}));
                // Discovery opened the card and asked for its first region once already.
                const uint32_t fromCall = secondRegion && !openRefused ? 1 : 2;
                sim::Machine().Failures.push_back(
                    {openRefused ? TFunction::Open : regionQuery, 0, fromCall});

                auto window = OpenForm1();
                const std::vector<int> routingBefore = window->Routing();
                ClearTrace();

                window->Click(button);

                const std::string region =
                    secondRegion ? expect::Bar13(0, true) : expect::Bar11(0, true);
                CHECK_TRACE(openRefused ? TLines{expect::Open(0, true)}
                                        : TLines{expect::Open(0), region, expect::Close(0)});
                CHECK(window->Status() == LibraryError);
                CHECK(window->Outcome() == TOutcomeKind::LibraryError);
                CHECK(window->Routing() == routingBefore);
                const std::array<uint8_t, 6> unchanged{1, 2, 3, 4, 0, 0};
                CHECK(Card(0).Routing == unchanged);
                CHECK_CARDS_LEFT_CLEAN();
            }
        }
    }
}

// A card the library did not close may still be open, and what the operation did on it is not
// known for certain: the closing call's status decides the outcome as any other call's does. A
// card whose discovery ends so is not listed.
TEST_CASE("a close that reports a failure makes the operation a library error")
{
    for (const std::string operation :
         {"discovery", "Button1", "Button2", "Button4", "Button5", "Button6"}) {
        SUBCASE(operation.c_str())
        {
            sim::TCard card = sim::MakeCard(Model, 1, 1, "A");
            sim::SetRouting(card, {1, 2, 3, 4, 0, 0});
            UseMachine(MachineWith({card}));
            const bool discovery = operation == "discovery";
            sim::Machine().Failures.push_back({TFunction::Close, 0, discovery ? 1u : 2u});

            auto window = OpenForm1();
            if (!discovery) {
                REQUIRE(window->Outcome() == TOutcomeKind::Done);
                ClearTrace();
                window->Click(operation);
            }

            const fixture::TLines trace = Trace();
            REQUIRE(!trace.empty());
            CHECK(trace.back() == expect::Close(0, true));
            CHECK(window->Status() == LibraryError);
            CHECK(window->Outcome() == TOutcomeKind::LibraryError);
            const TFormOutcome &outcome = window->Form().LastOutcome();
            CHECK(outcome.FailedCall.Function == "OX952_Close");
            CHECK(outcome.FailedCall.Status == 0x100u); // the simulated library's injected failure
            CHECK_FALSE(outcome.CallFailure);
            CHECK(window->Boxes().empty());
            CHECK(window->Cards().size() == (discovery ? 0u : 1u));
            CHECK_FALSE(CardOpen);
        }
    }
}

// "Konec" and the close box both end in FormClose, which closes a card that was left open: the
// card actually open, even where discovery was cut short and CardNo holds a table position.
TEST_CASE("closing the window")
{
    for (const bool viaKonec : {true, false}) {
        for (const bool cardLeftOpen : {false, true}) {
            SUBCASE((std::string(viaKonec ? "Konec" : "close box") +
                     (cardLeftOpen ? " with a card left open" : " with no card open"))
                        .c_str())
            {
                UseMachine(sim::DefaultMachine());
                auto window = OpenForm1();
                REQUIRE(window->IsShown());
                if (cardLeftOpen) {
                    zavel_ox952::OX952_Open(2, 0);
                    CardOpen = true;
                    OpenCardIndex = 2;
                    CardNo = 1;
                }
                ClearTrace();

                if (viaKonec)
                    window->Click("Button3");
                else
                    window->CloseBox();

                CHECK_FALSE(window->IsShown());
                CHECK_TRACE(cardLeftOpen ? TLines{expect::Sleep(1), expect::Close(2)} : TLines{});
                CHECK_CARDS_LEFT_CLEAN();
            }
        }
    }
}

TEST_CASE("the routing lists start at their defaults whatever discovery finds")
{
    for (const bool withCards : {true, false}) {
        SUBCASE(withCards ? "with cards" : "with no card")
        {
            UseMachine(withCards ? sim::DefaultMachine() : sim::TMachine{});
            auto window = OpenForm1();
            CHECK(window->Cards().size() == (withCards ? 2u : 0u));
            // COM PC UART1, COM PC UART2, EUART1 to EUART4.
            CHECK(window->Routing() == std::vector<int>{3, 4, 1, 2, 0, 0});
            CHECK_CARDS_LEFT_CLEAN();
        }
    }
}

// Another program holds the lock for the PC's cards: the shown window waits about a second, then
// says so, and neither calls the library nor changes a list.
TEST_CASE(
    "while another program holds the cards' lock a card operation says so and touches nothing")
{
    sim::TCard card = sim::MakeCard(Model, 1, 1, "A");
    sim::SetRouting(card, {1, 2, 3, 4, 0, 0});
    UseMachine(MachineWith({card}));
    auto window = OpenForm1();
    window->SetRouting({0, 1, 2, 3, 4, 0});
    const TLockHolder holder;
    REQUIRE(holder.Held());

    for (const char *button : CardButtons) {
        SUBCASE(button)
        {
            const std::vector<int> routingBefore = window->Routing();
            ClearTrace();
            const auto start = std::chrono::steady_clock::now();

            window->Click(button);

            const auto waited = std::chrono::steady_clock::now() - start;
            CHECK_TRACE(TLines{});
            CHECK(window->Status() == TForm1::CardBusyStatus);
            CHECK(window->Outcome() == TOutcomeKind::CardBusy);
            CHECK(window->Routing() == routingBefore);
            CHECK(waited >= std::chrono::milliseconds(950));
            CHECK(waited < std::chrono::seconds(10));
        }
    }
    CHECK_CARDS_LEFT_CLEAN();
}

// Before the window is shown nobody waits on it, so discovery waits as long as the command line
// does by default before it gives up.
TEST_CASE("started while another program holds the cards' lock, the window lists no card and "
          "says the card is busy")
{
    UseMachine(MachineWith({sim::MakeCard(Model, 1, 1, "A")}));
    const TLockHolder holder;
    REQUIRE(holder.Held());
    ClearTrace();
    const auto start = std::chrono::steady_clock::now();

    auto window = OpenForm1();

    const auto waited = std::chrono::steady_clock::now() - start;
    CHECK_TRACE(TLines{});
    CHECK(window->Cards().empty());
    CHECK(window->Status() == TForm1::CardBusyStatus);
    CHECK(window->Outcome() == TOutcomeKind::CardBusy);
    CHECK(waited >= TForm1::StartupLockWait - std::chrono::milliseconds(50));
    CHECK_CARDS_LEFT_CLEAN();
}

// The lock's folder is not there, so the lock cannot be had at all: not "busy". Discovery and each
// card operation say why, and touch no card.
TEST_CASE("when the cards' lock cannot be had at all the window says why and touches nothing")
{
    const TScratchDirectory scratch;
    const std::string missing = (scratch.Path() / "no such folder").u8string();
    sim::TCard card = sim::MakeCard(Model, 1, 1, "A");
    sim::SetRouting(card, {1, 2, 3, 4, 0, 0});
    UseMachine(MachineWith({card}));
    auto window = OpenForm1();
    REQUIRE(window->Cards().size() == 1u);
    window->SetRouting({0, 1, 2, 3, 4, 0});
    platform::TCardLock::UseTestFolder(missing);

    for (const char *button : CardButtons) {
        SUBCASE(button)
        {
            const std::vector<int> routingBefore = window->Routing();
            ClearTrace();

            window->Click(button);

            CHECK_TRACE(TLines{});
            CHECK(window->Status().rfind("Zámek karet nelze získat: ", 0) == 0);
            CHECK(window->Status().find("no such folder") != std::string::npos);
            CHECK(window->Outcome() == TOutcomeKind::CardLockFailed);
            CHECK(window->Routing() == routingBefore);
            CHECK(Card(0).Routing == std::array<uint8_t, 6>{1, 2, 3, 4, 0, 0});
        }
    }
    SUBCASE("discovery")
    {
        window.reset();
        ClearTrace();
        window = OpenForm1();
        CHECK_TRACE(TLines{});
        CHECK(window->Cards().empty());
        CHECK(window->Status().rfind("Zámek karet nelze získat: ", 0) == 0);
        CHECK(window->Outcome() == TOutcomeKind::CardLockFailed);
    }
    CHECK_CARDS_LEFT_CLEAN();
    // Every row runs the case from its top, so each puts the lock back for the next.
    platform::UseTestCardLock();
}
