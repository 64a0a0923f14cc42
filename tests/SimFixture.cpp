/*
 * Puts the program under test on a simulated machine in the same process and turns what that
 * machine recorded into Qt values for comparison. UseMachine comes first, as the other helpers
 * read or change the machine it installs. The functions in `expect` build call records and word
 * them with sim::Describe, just as Trace does, so a change of wording there reaches both sides of
 * a comparison.
 */
#include "SimFixture.h"

#include "Unit1.h"
#include "sim_entry_points.h"
#include "wait.h"

#include <QTest>

namespace fixture {

void UseMachine(sim::TMachine machine)
{
    sim::Reset(std::move(machine));
    zavel_ox952::Bind(sim::EntryPoints());
    platform::SetSleepHook(&sim::RecordSleep);
}

sim::TMachine MachineWith(std::vector<sim::TCard> cards)
{
    sim::TMachine machine;
    machine.Cards = std::move(cards);
    return machine;
}

sim::TCard &Card(uint32_t index)
{
    // at() throws for an index the machine does not have, so a wrong index in a test does not read
    // past the cards.
    return sim::Machine().Cards.at(index);
}

QStringList Trace()
{
    QStringList lines;
    for (const sim::TCall &call : sim::Machine().Trace)
        lines << QString::fromStdString(sim::Describe(call));
    return lines;
}

void ClearTrace()
{
    sim::Machine().Trace.clear();
}

QStringList Violations()
{
    QStringList lines;
    for (const std::string &violation : sim::Machine().Violations)
        lines << QString::fromStdString(violation);
    return lines;
}

bool AnyCardOpen()
{
    for (const sim::TCard &card : sim::Machine().Cards)
        if (card.Open)
            return true;
    return false;
}

void VerifyCardsLeftClean()
{
    // A failed check returns from this function only: the checks below it are then not made, and
    // the calling test goes on to its next statement.
    QCOMPARE(Violations(), QStringList());
    QVERIFY2(!AnyCardOpen(), "a simulated card is still open");
    // CardOpen is the program's own mark, apart from the library's; either can be left set without
    // the other.
    QVERIFY2(!CardOpen, "the program still marks a card open");
}

namespace expect {

namespace {
// The result code expected of a failed call; success is 0.
constexpr uint32_t Failed = 1;

QString Line(sim::TCall call)
{
    return QString::fromStdString(sim::Describe(call));
}
} // namespace

QString CardsInSystem(bool failed)
{
    return Line({sim::TFunction::CardsInSystem, 0, sim::TRegion::None, 0, 0, failed ? Failed : 0});
}

QString Identify(sim::TFunction function, uint32_t card, bool failed)
{
    return Line({function, card, sim::TRegion::None, 0, 0, failed ? Failed : 0});
}

QString Open(uint32_t card, bool failed)
{
    return Line({sim::TFunction::Open, card, sim::TRegion::None, 0, 0, failed ? Failed : 0});
}

QString Close(uint32_t card)
{
    // The fields left out take the defaults of TCall.
    return Line({sim::TFunction::Close, card});
}

QString Bar11(uint32_t card, bool failed)
{
    return Identify(sim::TFunction::BAR11_BaseAdr, card, failed);
}

QString Bar13(uint32_t card, bool failed)
{
    return Identify(sim::TFunction::BAR13_BaseAdr, card, failed);
}

QString Write(uint32_t card, uint32_t offset, uint32_t value)
{
    return Line({sim::TFunction::MemWrite, card, sim::TRegion::Bar11, offset, value});
}

QString Read(uint32_t card, uint32_t offset)
{
    return Line({sim::TFunction::MemRead, card, sim::TRegion::Bar11, offset});
}

QString Write13(uint32_t card, uint32_t offset, uint32_t value)
{
    return Line({sim::TFunction::MemWrite, card, sim::TRegion::Bar13, offset, value});
}

QString Read13(uint32_t card, uint32_t offset)
{
    return Line({sim::TFunction::MemRead, card, sim::TRegion::Bar13, offset});
}

QString Sleep(uint32_t milliseconds)
{
    // A wait belongs to no card, and its length travels in the field that holds the value in a
    // write.
    return Line({sim::TFunction::Sleep, sim::NoCard, sim::TRegion::None, 0, milliseconds});
}

QStringList Identification(uint32_t card)
{
    return {Identify(sim::TFunction::Card_DID, card), Identify(sim::TFunction::Card_BUS, card),
            Identify(sim::TFunction::Card_SLOT, card)};
}

QStringList ReadIdentification(uint32_t card)
{
    // Eight lines up to the last write, then 1024 reads of the one offset 0x310 and the close:
    // 1033 lines in all. A full comparison thus checks the number of reads as well as their order.
    QStringList lines{
        Open(card), Bar11(card),           Read(card, 0x3F8),     Write(card, 0x320, 1),
        Sleep(10),  Write(card, 0x314, 0), Write(card, 0x318, 0), Write(card, 0x31C, 3)};
    for (int i = 0; i < 1024; ++i)
        lines << Read(card, 0x310);
    lines << Close(card);
    return lines;
}

QStringList Frame(uint32_t card, const QStringList &body, bool secondRegion)
{
    // The body has to match the region: Read and Write for the first, Read13 and Write13 for the
    // second. The open and the base address call are expected to succeed.
    return QStringList{Open(card), secondRegion ? Bar13(card) : Bar11(card)} + body +
           QStringList{Close(card)};
}

} // namespace expect

} // namespace fixture
