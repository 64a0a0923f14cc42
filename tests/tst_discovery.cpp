// Finding the cards of the model at start-up, reading their identification blocks and listing
// them.

#include "Application.h"
#include "IdentText.h"
#include "SimFixture.h"
#include "WindowDriver.h"
#include "zavel_ox952.h"

#include <QTest>

using namespace fixture;
using sim::MakeCard;
using sim::TFunction;

namespace {

// Finds the cards of a simulated machine through the real window and checks what the user, the
// library and CardTable see of it. A test first puts a machine in place with UseMachine and then
// constructs a TWindowDriver. That order matters, because the window makes its library calls while
// it is being created. The list texts, the status, the call trace and the table entries are then
// compared with fixed expectations. The extractText test needs no machine: it hands 16 bytes
// straight to the decoder.
const char *const LibraryError = "Chyba knihovny Zavel_OX952";
constexpr uint32_t Model = 0x0401;
// One above Model. With 0x0400 in the "none of the model" row, the identifiers on both sides of
// Model are tried, so a match by range or by high byte alone would list a card and fail.
constexpr uint32_t OtherModel = 0x0402;

QStringList ListTexts(const TWindowDriver &window)
{
    QStringList texts;
    for (int i = 0; i < window.CardList()->count(); ++i)
        texts << window.CardList()->itemText(i);
    return texts;
}

// Other models at 0 and 2, the model at 1 and 3.
sim::TMachine MixedMachine()
{
    // A card's library number is its position here. The foreign cards in between make that number
    // differ from the table position: cards 1 and 3 become entries 0 and 1, so mixing up the two
    // shows at once.
    return MachineWith({MakeCard(OtherModel, 1, 1, "X0"), MakeCard(Model, 2, 7, "SN-1"),
                        MakeCard(0x0000, 1, 3, "X2"), MakeCard(Model, 5, 9, "SN-3")});
}

} // namespace

// Lets a whole machine travel through a test data column. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(sim::TMachine)

class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InitializeApplication(); }
    void cleanup() { VerifyCardsLeftClean(); }

    void outcome_data();
    void outcome();
    void withoutTheCardLibrary();
    void exactCallSequence();
    void tableEntries();
    void busAndSlotAbove255();
    void failures_data();
    void failures();
    void stopsWhenTheTableIsFull();
    void extractText_data();
    void extractText();
};

void TestDiscovery::outcome_data()
{
    QTest::addColumn<sim::TMachine>("machine");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("status");

    QTest::newRow("no card") << sim::TMachine{} << QStringList{} << "Nenalezena žádná karta";
    QTest::newRow("none of the model")
        << MachineWith({MakeCard(OtherModel, 1, 1, "A"), MakeCard(0x0400, 1, 2, "B")})
        << QStringList{} << "Nenalezena karta VLM-3307Q";
    QTest::newRow("model at 1 and 3") << MixedMachine()
                                      << QStringList{"VLM-3307Q (Index=1, BUS=2, SLOT=7, sn. SN-1)",
                                                     "VLM-3307Q (Index=3, BUS=5, SLOT=9, sn. SN-3)"}
                                      << "Ok";
    // The spaces are trimmed away completely, yet the card is still listed, with nothing between
    // "sn. " and the bracket.
    QTest::newRow("serial of 16 spaces")
        << MachineWith({MakeCard(Model, 0, 0, "")})
        << QStringList{"VLM-3307Q (Index=0, BUS=0, SLOT=0, sn. )"} << "Ok";
    sim::TCard unreadable = MakeCard(Model, 4, 2, "");
    const uint8_t serial[16] = {'A',  'B', 0x00, 0x1F, 0x80, 0xFF, ' ', 'C',
                                0x7F, ' ', 0x00, ' ',  ' ',  ' ',  ' ', ' '};
    // The serial number takes the 16 bytes from offset 944 and ends at 960, where the field read
    // as Info3 begins.
    std::copy(serial, serial + 16, unreadable.IdentBlock.begin() + 944);
    // Traced through the bytes: A and B stay, 0x00 0x1F 0x80 0xFF become four dots, the space, C,
    // 0x7F and the next space stay, 0x00 becomes a dot, and the last five spaces are dropped.
    QTest::newRow("unprintable serial bytes")
        << MachineWith({unreadable})
        << QStringList{"VLM-3307Q (Index=0, BUS=4, SLOT=2, sn. AB.... C\x7f .)"} << "Ok";
}

void TestDiscovery::outcome()
{
    QFETCH(sim::TMachine, machine);
    QFETCH(QStringList, listed);
    QFETCH(QString, status);
    UseMachine(machine);

    TWindowDriver window;

    QCOMPARE(ListTexts(window), listed);
    // Discovery selects the first listed card by itself; -1 is the index of a list with no
    // selection.
    QCOMPARE(window.CardList()->currentIndex(), listed.isEmpty() ? -1 : 0);
    QCOMPARE(window.Status(), status);
}

void TestDiscovery::withoutTheCardLibrary()
{
    UseMachine(sim::DefaultMachine());
    // The default machine has cards, so an empty list and an empty trace show that no call got
    // through to it. The status must report the library, not a lack of cards.
    zavel_ox952::Unbind();
    TWindowDriver window;

    QCOMPARE(window.CardList()->count(), 0);
    QCOMPARE(window.Status(), QString(LibraryError));
    QCOMPARE(Trace(), QStringList());
}

void TestDiscovery::exactCallSequence()
{
    UseMachine(MixedMachine());
    TWindowDriver window;

    // Identifier, bus and slot are asked of every card, but only cards 1 and 3 are opened and
    // read.
    const QStringList expected = QStringList{expect::CardsInSystem()} + expect::Identification(0) +
                                 expect::Identification(1) + expect::ReadIdentification(1) +
                                 expect::Identification(2) + expect::Identification(3) +
                                 expect::ReadIdentification(3);
    QCOMPARE(Trace(), expected);
    QCOMPARE(CardsInSystem, 4u);
    // After discovery CardNo is the next free table position, here 2 after two entries, and not
    // the library number 3 of the last card.
    QCOMPARE(CardNo, 2u);
}

void TestDiscovery::tableEntries()
{
    sim::TMachine machine = MixedMachine();
    // The fields lie in the block in falling order: Info1 at 992, Info2 at 976, Info3 at 960.
    // Distinct texts catch a swap, and the leading spaces of the second must survive.
    sim::PutIdentField(machine.Cards[3], 992, "FIRST INFO");
    sim::PutIdentField(machine.Cards[3], 976, "  SECOND");
    sim::PutIdentField(machine.Cards[3], 960, "THIRD.");
    UseMachine(machine);
    TWindowDriver window;

    QCOMPARE(CardTable[0].Index, 1u);
    QCOMPARE(CardTable[0].SerialNo, std::string("SN-1"));
    const TDiagData &entry = CardTable[1];
    QCOMPARE(entry.Index, 3u);
    QCOMPARE(entry.Bus, uint8_t(5));
    QCOMPARE(entry.Slot, uint8_t(9));
    QCOMPARE(entry.Info1, std::string("FIRST INFO"));
    QCOMPARE(entry.Info2, std::string("  SECOND"));
    QCOMPARE(entry.Info3, std::string("THIRD."));
    QCOMPARE(entry.SerialNo, std::string("SN-3"));
    // The rest of the table stays cleared.
    for (int i = 2; i < CardTableSize; ++i) {
        // Index 0 is also a valid library number, so it does not prove an entry unused; the texts
        // have to be empty too.
        QCOMPARE(CardTable[i].Index, 0u);
        QVERIFY(CardTable[i].SerialNo.empty() && CardTable[i].Info1.empty());
    }
}

// The list shows the library's full numbers; the table keeps their low bytes.
void TestDiscovery::busAndSlotAbove255()
{
    // 0x1234 is 4660 with low byte 0x34. The slot is the largest 32-bit value, which would be
    // listed as -1 if it were formatted as signed.
    UseMachine(MachineWith({MakeCard(Model, 0x1234, 4294967295u, "S")}));
    TWindowDriver window;

    QCOMPARE(ListTexts(window),
             QStringList{"VLM-3307Q (Index=0, BUS=4660, SLOT=4294967295, sn. S)"});
    QCOMPARE(CardTable[0].Bus, uint8_t(0x34));
    QCOMPARE(CardTable[0].Slot, uint8_t(0xFF));
}

void TestDiscovery::failures_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<uint32_t>("card");
    QTest::addColumn<QStringList>("traceAfterCard1");
    QTest::addColumn<QStringList>("listed");

    // The mixed machine lists card 1 before anything happens at card 2 or 3.
    const QStringList first{"VLM-3307Q (Index=1, BUS=2, SLOT=7, sn. SN-1)"};
    // Stops short of the slot query, so that the slot row can add a refused one and the later rows
    // a successful one.
    const QStringList identified2{expect::Identify(TFunction::Card_DID, 2),
                                  expect::Identify(TFunction::Card_BUS, 2)};
    const QStringList identified3 = expect::Identification(3);

    QTest::newRow("count") << int(TFunction::CardsInSystem) << 0u << QStringList{} << QStringList{};
    // For card 0 and for the count, failures() builds the expected trace itself, and the
    // traceAfterCard1 column stays empty.
    QTest::newRow("identifier of the first card")
        << int(TFunction::Card_DID) << 0u << QStringList{} << QStringList{};
    QTest::newRow("bus of another model")
        << int(TFunction::Card_BUS) << 2u
        << QStringList{expect::Identify(TFunction::Card_DID, 2),
                       expect::Identify(TFunction::Card_BUS, 2, true)}
        << first;
    QTest::newRow("slot of another model")
        << int(TFunction::Card_SLOT) << 2u
        << identified2 + QStringList{expect::Identify(TFunction::Card_SLOT, 2, true)} << first;
    QTest::newRow("open") << int(TFunction::Open) << 3u
                          << identified2 + QStringList{expect::Identify(TFunction::Card_SLOT, 2)} +
                                 identified3 + QStringList{expect::Open(3, true)}
                          << first;
    // The card is already open when its region is refused, so a Close must follow; a refused open
    // has none.
    QTest::newRow("region query") << int(TFunction::BAR11_BaseAdr) << 3u
                                  << identified2 +
                                         QStringList{expect::Identify(TFunction::Card_SLOT, 2)} +
                                         identified3 +
                                         QStringList{expect::Open(3), expect::Bar11(3, true),
                                                     expect::Close(3)}
                                  << first;
}

// A library failure ends discovery where it happens; what was listed stays listed.
void TestDiscovery::failures()
{
    QFETCH(int, function);
    QFETCH(uint32_t, card);
    QFETCH(QStringList, traceAfterCard1);
    QFETCH(QStringList, listed);
    sim::TMachine machine = MixedMachine();
    // The last number is the call from which the function fails for that card; 1 means its first
    // call.
    machine.Failures.push_back({TFunction(function), card, 1});
    UseMachine(machine);

    TWindowDriver window;

    QStringList expected;
    if (TFunction(function) == TFunction::CardsInSystem)
        expected = QStringList{expect::CardsInSystem(true)};
    else if (card == 0)
        expected =
            QStringList{expect::CardsInSystem(), expect::Identify(TFunction(function), 0, true)};
    else
        expected = QStringList{expect::CardsInSystem()} + expect::Identification(0) +
                   expect::Identification(1) + expect::ReadIdentification(1) + traceAfterCard1;
    QCOMPARE(Trace(), expected);
    QCOMPARE(ListTexts(window), listed);
    QCOMPARE(window.CardList()->currentIndex(), listed.isEmpty() ? -1 : 0);
    QCOMPARE(window.Status(), QString(LibraryError));
}

// The table has 16 entries: the 16th card listed ends discovery, with nothing asked of the 17th.
void TestDiscovery::stopsWhenTheTableIsFull()
{
    std::vector<sim::TCard> cards;
    for (uint32_t i = 0; i < 18; ++i)
        cards.push_back(MakeCard(Model, 1, i, "SN-" + std::to_string(i)));
    UseMachine(MachineWith(cards));

    TWindowDriver window;

    QCOMPARE(window.CardList()->count(), 16);
    QCOMPARE(window.CardList()->itemText(15),
             QString("VLM-3307Q (Index=15, BUS=1, SLOT=15, sn. SN-15)"));
    QCOMPARE(CardTable[15].Index, 15u);
    // Cards 16 and 17 exist, so a last call of Close(15) shows that discovery ended before asking
    // anything of them.
    QCOMPARE(Trace().last(), expect::Close(15));
    // A full table is a normal end, not a failure.
    QCOMPARE(window.Status(), QString("Ok"));
}

void TestDiscovery::extractText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("trailing spaces dropped") << QByteArray("A1234           ") << "A1234";
    // A zero byte does not end the text: 5 characters and 11 dots fill the width of 16.
    QTest::newRow("zero bytes become dots")
        << QByteArray("A1234").append(QByteArray(11, '\0')) << "A1234...........";
    QTest::newRow("leading spaces kept") << QByteArray("  X             ") << "  X";
    QTest::newRow("all spaces") << QByteArray(16, ' ') << "";
    QTest::newRow("full width") << QByteArray("0123456789ABCDEF") << "0123456789ABCDEF";
    // Pins both ends of the range that is kept: 0x20 and 0x7F pass unchanged, 0x1F and 0x80 become
    // dots.
    QTest::newRow("boundaries 0x1F 0x20 0x7F 0x80")
        << QByteArray("\x1f\x20\x7f\x80             ", 16) << ". \x7f.";
    // Trimming stops at the dot made from 0xFF, so the space in front of it is no longer a
    // trailing one.
    QTest::newRow("space before a dot stays") << QByteArray("AB \xff            ", 16) << "AB .";
}

void TestDiscovery::extractText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // ExtractText receives a pointer without a length, so a row of any other size must stop here
    // before the call.
    QCOMPARE(bytes.size(), 16);
    QCOMPARE(QString::fromStdString(ExtractText(reinterpret_cast<const uint8_t *>(bytes.data()))),
             text);
}

QTEST_MAIN(TestDiscovery)
#include "tst_discovery.moc"
