// Finding the cards of the model at start-up, reading their identification blocks and listing
// them.

#include "CaseSupport.h"
#include "IdentText.h"
#include "zavel_ox952.h"

#include <algorithm>

using namespace fixture;
using namespace cases;
using sim::MakeCard;
using sim::TFunction;

namespace {

// Other models at 0 and 2, the model at 1 and 3.
sim::TMachine MixedMachine()
{
    // A card's place in this list is its library index, so the two cards listed in the window
    // stand at positions 0 and 1 but have indexes 1 and 3. Bus and slot differ from both, so a
    // mix-up of these numbers shows in the entry's text.
    return MachineWith({MakeCard(OtherModel, 1, 1, "X0"), MakeCard(Model, 2, 7, "SN-1"),
                        MakeCard(0x0000, 1, 3, "X2"), MakeCard(Model, 5, 9, "SN-3")});
}

// The whole entry for the card at index 1. The failure rows below use it too, as what stays listed
// when card 2 or 3 fails.
const std::string FirstOfMixed = "VLM-3307Q (Index=1, BUS=2, SLOT=7, sn. SN-1)";

// The array reference fixes the length at 16, so a shorter serial does not compile and the copy
// cannot read past it.
sim::TCard CardWithSerialBytes(const uint8_t (&serial)[16])
{
    sim::TCard card = MakeCard(Model, 4, 2, "");
    // The serial field is bytes 944 to 959 of the block, just below the field at 960. The bytes go
    // in raw, so zeros and control characters reach the window's code unchanged.
    std::copy(serial, serial + 16, card.IdentBlock.begin() + 944);
    return card;
}

} // namespace

TEST_CASE("discovery lists the cards of the model and reports the outcome")
{
    struct TRow
    {
        const char *name;
        sim::TMachine machine;
        std::vector<std::string> listed;
        std::string status;
        TOutcomeKind outcome;
    };
    // Traced to the text: A and B stay, the four bytes 0x00, 0x1F, 0x80 and 0xFF become dots, the
    // space and C stay, 0x7F counts as printable, the next space stays because the 0x00 after it
    // becomes a dot, and the five trailing spaces are dropped.
    const uint8_t unprintable[16] = {'A',  'B', 0x00, 0x1F, 0x80, 0xFF, ' ', 'C',
                                     0x7F, ' ', 0x00, ' ',  ' ',  ' ',  ' ', ' '};
    const TRow rows[] = {
        {"no card", sim::TMachine{}, {}, "Nenalezena žádná karta", TOutcomeKind::NoCardAtAll},
        {"none of the model",
         MachineWith({MakeCard(OtherModel, 1, 1, "A"), MakeCard(0x0400, 1, 2, "B")}),
         {},
         "Nenalezena karta VLM-3307Q",
         TOutcomeKind::NoCardOfModel},
        {"model at 1 and 3",
         MixedMachine(),
         {FirstOfMixed, "VLM-3307Q (Index=3, BUS=5, SLOT=9, sn. SN-3)"},
         "Ok",
         TOutcomeKind::Done},
        {"serial of 16 spaces",
         MachineWith({MakeCard(Model, 0, 0, "")}),
         {"VLM-3307Q (Index=0, BUS=0, SLOT=0, sn. )"},
         "Ok",
         TOutcomeKind::Done},
        {"unprintable serial bytes",
         MachineWith({CardWithSerialBytes(unprintable)}),
         {"VLM-3307Q (Index=0, BUS=4, SLOT=2, sn. AB.... C\x7f .)"},
         "Ok",
         TOutcomeKind::Done},
        {"bus and slot above 255 shown in full",
         MachineWith({MakeCard(Model, 0x1234, 4294967295u, "S")}),
         {"VLM-3307Q (Index=0, BUS=4660, SLOT=4294967295, sn. S)"},
         "Ok",
         TOutcomeKind::Done},
    };
    for (const TRow &row : rows) {
        // doctest runs the case again from its top for each row, so a row gets its own machine and
        // window.
        SUBCASE(row.name)
        {
            // The machine must be in place before the window is created, because creating it runs
            // discovery.
            UseMachine(row.machine);
            auto window = OpenForm1();

            CHECK(window->Cards() == row.listed);
            // The first listed card is selected at once; with an empty list the selection is -1.
            CHECK(window->SelectedCard() == (row.listed.empty() ? -1 : 0));
            CHECK(window->Status() == row.status);
            CHECK(window->Outcome() == row.outcome);
            CHECK_CARDS_LEFT_CLEAN();
        }
    }
}

TEST_CASE("without the card library the window opens with the library error")
{
    UseMachine(sim::DefaultMachine());
    zavel_ox952::Unbind();
    auto window = OpenForm1();

    CHECK(window->Cards().empty());
    CHECK(window->Status() == LibraryError);
    CHECK(window->Outcome() == TOutcomeKind::LibraryError);
    // An empty trace shows that discovery gave up before it reached the simulated library, even to
    // count the cards.
    CHECK_TRACE(TLines{});
}

TEST_CASE("discovery asks every card for its identity and reads the model's blocks")
{
    UseMachine(MixedMachine());
    auto window = OpenForm1();

    // The order matters: a card of the model has its block read before the next card is asked
    // anything, and cards 0 and 2 are asked for their identity but not opened.
    CHECK_TRACE(TLines{expect::CardsInSystem()} + expect::Identification(0) +
                expect::Identification(1) + expect::ReadIdentification(1) +
                expect::Identification(2) + expect::Identification(3) +
                expect::ReadIdentification(3));
    CHECK(CardsInSystem == 4u);
    // After discovery CardNo holds how many cards were listed, not a library index; a card
    // operation later sets it to the index of the selected card.
    CHECK(CardNo == 2u);
    CHECK_CARDS_LEFT_CLEAN();
}

TEST_CASE("the card table keeps each listed card's identification")
{
    sim::TMachine machine = MixedMachine();
    // Both numbers need more than one byte, so the table's low bytes, 0x05 and 0xFF, differ from
    // the values the list text shows in full.
    machine.Cards[3].Bus = 0x105;
    machine.Cards[3].Slot = 0x2FF;
    // The fields lie in descending order: the first text at 992, the second at 976, the third at
    // 960.
    sim::PutIdentField(machine.Cards[3], 992, "FIRST INFO");
    sim::PutIdentField(machine.Cards[3], 976, "  SECOND");
    sim::PutIdentField(machine.Cards[3], 960, "THIRD.");
    UseMachine(machine);
    auto window = OpenForm1();

    CHECK(CardTable[0].Index == 1u);
    CHECK(CardTable[0].SerialNo == "SN-1");
    const TDiagData &entry = CardTable[1];
    CHECK(entry.Index == 3u);
    // The table keeps the low bytes of bus and slot.
    CHECK(entry.Bus == 0x05);
    CHECK(entry.Slot == 0xFF);
    CHECK(entry.Info1 == "FIRST INFO");
    CHECK(entry.Info2 == "  SECOND");
    CHECK(entry.Info3 == "THIRD.");
    CHECK(entry.SerialNo == "SN-3");
    // The rest of the table stays cleared.
    for (int i = 2; i < CardTableSize; ++i) {
        CAPTURE(i);
        CHECK(CardTable[i].Index == 0u);
        // The second pair of parentheses makes this one bool, since doctest cannot take apart an
        // expression with && in it.
        CHECK((CardTable[i].SerialNo.empty() && CardTable[i].Info1.empty()));
    }
    CHECK_CARDS_LEFT_CLEAN();
}

// A library failure ends discovery where it happens; what was listed stays listed.
TEST_CASE("a library failure ends discovery where it happens")
{
    // Stops before the slot query, so that the slot row can append that call as the failing one.
    const TLines identified2{expect::Identify(TFunction::Card_DID, 2),
                             expect::Identify(TFunction::Card_BUS, 2)};
    // Completes card 2 and adds card 3's identity queries, which leaves the trace just short of
    // opening card 3.
    const TLines beforeCard3 =
        identified2 + TLines{expect::Identify(TFunction::Card_SLOT, 2)} + expect::Identification(3);
    const TLines throughCard1 = TLines{expect::CardsInSystem()} + expect::Identification(0) +
                                expect::Identification(1) + expect::ReadIdentification(1);
    struct TRow
    {
        const char *name;
        TFunction function;
        uint32_t card;
        TLines trace;
        std::vector<std::string> listed;
    };
    // A refused open leaves nothing to close, so its trace ends there; a refused region query
    // comes after a successful open, so a Close must follow it. The count belongs to no card and
    // uses 0.
    const TRow rows[] = {
        {"count", TFunction::CardsInSystem, 0, {expect::CardsInSystem(true)}, {}},
        {"identifier of the first card",
         TFunction::Card_DID,
         0,
         {expect::CardsInSystem(), expect::Identify(TFunction::Card_DID, 0, true)},
         {}},
        {"bus of another model",
         TFunction::Card_BUS,
         2,
         throughCard1 + TLines{expect::Identify(TFunction::Card_DID, 2),
                               expect::Identify(TFunction::Card_BUS, 2, true)},
         {FirstOfMixed}},
        {"slot of another model",
         TFunction::Card_SLOT,
         2,
         throughCard1 + identified2 + TLines{expect::Identify(TFunction::Card_SLOT, 2, true)},
         {FirstOfMixed}},
        {"open",
         TFunction::Open,
         3,
         throughCard1 + beforeCard3 + TLines{expect::Open(3, true)},
         {FirstOfMixed}},
        {"region query",
         TFunction::BAR11_BaseAdr,
         3,
         throughCard1 + beforeCard3 +
             TLines{expect::Open(3), expect::Bar11(3, true), expect::Close(3)},
         {FirstOfMixed}},
    };
    for (const TRow &row : rows) {
        SUBCASE(row.name)
        {
            sim::TMachine machine = MixedMachine();
            // The 1 makes the first call of this function on this card fail.
            machine.Failures.push_back({row.function, row.card, 1});
            UseMachine(machine);

            auto window = OpenForm1();

            CHECK_TRACE(row.trace);
            CHECK(window->Cards() == row.listed);
            // The card listed before the failure stays selected, although the status reports an
            // error.
            CHECK(window->SelectedCard() == (row.listed.empty() ? -1 : 0));
            CHECK(window->Status() == LibraryError);
            CHECK(window->Outcome() == TOutcomeKind::LibraryError);
            CHECK_CARDS_LEFT_CLEAN();
        }
    }
}

// The table has 16 entries: the 16th card listed ends discovery, with nothing asked of the 17th.
TEST_CASE("discovery stops when the card table is full")
{
    std::vector<sim::TCard> cards;
    // Two cards more than the table holds; slot and serial follow the index, so entry 15 can be
    // told from its neighbours.
    for (uint32_t i = 0; i < 18; ++i)
        cards.push_back(MakeCard(Model, 1, i, "SN-" + std::to_string(i)));
    UseMachine(MachineWith(cards));

    auto window = OpenForm1();

    const std::vector<std::string> listed = window->Cards();
    // Required, because the next check indexes entry 15.
    REQUIRE(listed.size() == 16u);
    CHECK(listed[15] == "VLM-3307Q (Index=15, BUS=1, SLOT=15, sn. SN-15)");
    CHECK(CardTable[15].Index == 15u);
    // Closing card 15 is the last call, so cards 16 and 17 were not asked for their identity. A
    // full table still counts as success.
    CHECK(Trace().back() == expect::Close(15));
    CHECK(window->Status() == "Ok");
    CHECK(window->Outcome() == TOutcomeKind::Done);
    CHECK_CARDS_LEFT_CLEAN();
}

TEST_CASE("identification fields made readable")
{
    struct TRow
    {
        const char *name;
        std::string bytes;
        std::string text;
    };
    // Bytes 0x20 to 0x7F stay as they are and others become dots. Only spaces are trimmed, and
    // only at the end, so a dot made from 0x00 or 0xFF protects a space before it.
    const TRow rows[] = {
        {"trailing spaces dropped", "A1234           ", "A1234"},
        {"zero bytes become dots", std::string("A1234") + std::string(11, '\0'),
         "A1234..........."},
        {"leading spaces kept", "  X             ", "  X"},
        {"all spaces", std::string(16, ' '), ""},
        {"full width", "0123456789ABCDEF", "0123456789ABCDEF"},
        {"boundaries 0x1F 0x20 0x7F 0x80", std::string("\x1f\x20\x7f\x80             ", 16),
         ". \x7f."},
        {"space before a dot stays", std::string("AB \xff            ", 16), "AB ."},
    };
    for (const TRow &row : rows) {
        SUBCASE(row.name)
        {
            // ExtractText gets a pointer without a length, so a row of the wrong width must stop
            // here before its bytes are read.
            REQUIRE(row.bytes.size() == 16u);
            CHECK(ExtractText(reinterpret_cast<const uint8_t *>(row.bytes.data())) == row.text);
        }
    }
}
