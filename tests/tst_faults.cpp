// A failure of every library call that reports a status, at every point of discovery and of
// each card operation; and card data of every shape.

#include "Application.h"
#include "IdentText.h"
#include "Routing.h"
#include "SimFixture.h"
#include "WindowDriver.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace fixture;
using sim::TFunction;

namespace {

// Sweeps library failures and card contents through the whole window. For each operation,
// failEveryCall_data makes a clean run and turns its status-reporting calls into rows;
// failEveryCall then repeats the run with one of those calls failing and compares the two traces.
// This works only while equal machines give equal traces, since a row carries nothing but a call's
// ordinal and position. The other tests fill a one-card machine with routing bytes, identification
// blocks or control values and check what the window shows or writes.
const char *const LibraryError = "Chyba knihovny Zavel_OX952";
const char *const Conflict = "Chyba - nelze přiřadit stejný konektor na více UART";
const char *const NothingChosen = "Chyba - u některého UART není vybráno připojení";
constexpr uint32_t Model = 0x0401;
using TCodes = std::array<uint8_t, 6>;

// Another model at 0 and 2, the model at 1 and 3; operations work on the card at index 3.
sim::TMachine SweepMachine()
{
    sim::TMachine machine =
        MachineWith({sim::MakeCard(0x0402, 1, 1, "X0"), sim::MakeCard(Model, 2, 2, "SN-1"),
                     sim::MakeCard(0x0402, 3, 3, "X2"), sim::MakeCard(Model, 4, 4, "SN-3")});
    // Only code 0 repeats, which the conflict rule allows; codes 1 to 4 appear once each. Card 3
    // is the second one listed, at list position 1, which Run selects.
    sim::SetRouting(machine.Cards[3], {0, 0, 1, 2, 3, 4});
    return machine;
}

// The button names go to Click as they are. "discovery" is no button: Run makes the window and
// stops there.
const QStringList Operations{"discovery", "Button1", "Button2", "Button4", "Button5", "Button6"};

// Decides which calls get a failure row. MemWrite, for one, has no status to fail with and falls
// to the default.
bool ReportsStatus(TFunction function)
{
    switch (function) {
    case TFunction::CardsInSystem:
    case TFunction::Card_DID:
    case TFunction::Card_BUS:
    case TFunction::Card_SLOT:
    case TFunction::Open:
    case TFunction::BAR11_BaseAdr:
    case TFunction::BAR13_BaseAdr:
        return true;
    default:
        return false;
    }
}

// Runs `operation` on a fresh window; the window stays open for checks.
std::unique_ptr<TWindowDriver> Run(const QString &operation, sim::TMachine machine,
                                   int *operationStart = nullptr,
                                   QList<int> *routingBefore = nullptr)
{
    UseMachine(std::move(machine));
    auto window = std::make_unique<TWindowDriver>();
    // Creating the window has already run discovery, so the trace size at this point is the index
    // of the first call that belongs to the button.
    if (operationStart)
        *operationStart = operation == "discovery" ? 0 : int(sim::Machine().Trace.size());
    if (operation != "discovery") {
        window->CardList()->setCurrentIndex(1);
        // Read before the click, so that a failed operation can be shown to leave the lists
        // unchanged.
        if (routingBefore)
            *routingBefore = window->Routing();
        window->Click(qPrintable(operation));
    }
    return window;
}

// The list order is not the code order: code 3 is entry 1 and code 1 is entry 3. Bytes from 5 to
// 255 have no entry and give -1, an empty selection.
int PositionForCode(int code)
{
    switch (code) {
    case 0:
        return 0;
    case 1:
        return 3;
    case 2:
        return 4;
    case 3:
        return 1;
    case 4:
        return 2;
    default:
        return -1;
    }
}

} // namespace

// The alias is needed here: the comma in std::array<uint8_t, 6> would split the macro's argument
// in two.
Q_DECLARE_METATYPE(TCodes)

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InitializeApplication(); }
    void cleanup() { VerifyCardsLeftClean(); }
    void cleanupTestCase() { qInfo("library failures injected: %d", injected); }

    void failEveryCall_data();
    void failEveryCall();
    void everyRoutingByte_data();
    void everyRoutingByte();
    void identBlocks_data();
    void identBlocks();
    void restartKeepsOtherBits();

private:
    int injected = 0;
};

// One row for every call that reports a status in a clean run of each operation.
void TestFaults::failEveryCall_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("function");
    QTest::addColumn<uint32_t>("card");
    QTest::addColumn<uint32_t>("fromCall");
    QTest::addColumn<int>("position");

    for (const QString &operation : Operations) {
        int start = 0;
        Run(operation, SweepMachine(), &start);
        const std::vector<sim::TCall> trace = sim::Machine().Trace;
        std::map<std::pair<TFunction, uint32_t>, uint32_t> seen;
        for (int i = 0; i < int(trace.size()); ++i) {
            const sim::TCall &call = trace[i];
            // Counted before the skip below, because the injected failure counts calls from the
            // start of the run. Discovery opens card 3 once, so the Open made by a button is its
            // second, and the row must say #2.
            const uint32_t ordinal = ++seen[{call.Function, call.Card}];
            // Calls before the button are covered by the "discovery" rows and are not repeated for
            // each button.
            if (i < start || !ReportsStatus(call.Function))
                continue;
            QTest::addRow("%s: %s #%u", qPrintable(operation), sim::Describe(call).c_str(), ordinal)
                << operation << int(call.Function) << call.Card << ordinal << i;
        }
    }
}

void TestFaults::failEveryCall()
{
    QFETCH(QString, operation);
    QFETCH(int, function);
    QFETCH(uint32_t, card);
    QFETCH(uint32_t, fromCall);
    QFETCH(int, position);

    // Only the trace of this run is wanted; its window is gone by the end of the statement.
    Run(operation, SweepMachine());
    const QStringList clean = Trace();

    sim::TMachine machine = SweepMachine();
    machine.Failures.push_back({TFunction(function), card, fromCall});
    QList<int> routingBefore;
    auto window = Run(operation, machine, nullptr, &routingBefore);
    ++injected;

    // Everything up to the failing call as before, the failing call, and nothing after it but
    // closing a card it had just opened.
    QStringList expected = clean.mid(0, position);
    const sim::TCall &failing = sim::Machine().Trace.at(position);
    // Proves that the failure struck at the planned position and not at some other call.
    QVERIFY(failing.Result != 0);
    expected << QString::fromStdString(sim::Describe(failing));
    // A region is queried on an open card, so its failure is followed by a Close; after a refused
    // open there is nothing to close.
    if (TFunction(function) == TFunction::BAR11_BaseAdr ||
        TFunction(function) == TFunction::BAR13_BaseAdr)
        expected << expect::Close(card);
    QCOMPARE(Trace(), expected);
    QCOMPARE(window->Status(), QString(LibraryError));

    if (operation == "discovery") {
        // The cards whose identification was read before the failure stay listed.
        const int listed = int(expected.filter(QRegularExpression("^Close")).size() -
                               (expected.last().startsWith("Close") ? 1 : 0));
        // Each card that was read ends with a Close, so counting them gives the list length, less
        // the one that follows a refused region. With BAR11 refused on card 3 the trace has Close
        // for 1 and 3, and 2 - 1 leaves one card.
        QCOMPARE(window->CardList()->count(), listed);
        QCOMPARE(window->CardList()->currentIndex(), listed > 0 ? 0 : -1);
    } else {
        QCOMPARE(window->Routing(), routingBefore);
    }
}

void TestFaults::everyRoutingByte_data()
{
    QTest::addColumn<TCodes>("bytes");
    QTest::addColumn<uint32_t>("upperBits");
    // A fixed seed gives the same rows on every run, so a failing row can be repeated by name.
    QRandomGenerator random(3307);
    for (int value = 0; value < 256; ++value) {
        TCodes bytes;
        // Over the 256 rows each register sees every byte value once, and the six bytes of a row
        // differ. Row 250 holds 250, 35, 76, 117, 158 and 199, as the sums wrap at 256.
        for (int slot = 0; slot < 6; ++slot)
            bytes[slot] = uint8_t(value + 41 * slot);
        QTest::addRow("%d", value) << bytes << (random.generate() & 0xFFFFFF00u);
    }
}

// Any byte in a routing register, under any upper bits: codes select their entries, anything
// else leaves the list empty, and a write then is refused before any library call.
void TestFaults::everyRoutingByte()
{
    QFETCH(TCodes, bytes);
    QFETCH(uint32_t, upperBits);
    sim::TCard card = sim::MakeCard(Model, 1, 1, "SN");
    card.Routing = bytes;
    card.ReadUpperBits = upperBits;
    UseMachine(MachineWith({card}));
    TWindowDriver window;

    window.Click("Button1");
    QList<int> expected;
    for (uint8_t byte : bytes)
        expected << PositionForCode(byte);
    QCOMPARE(window.Routing(), expected);

    QList<int> chosen = expected;
    // Empty lists and entry 0 do not count as a conflict, since several UARTs may share them. Any
    // other position used twice makes the set smaller than the list.
    chosen.removeAll(-1);
    chosen.removeAll(0);
    const bool conflict = QSet<int>(chosen.begin(), chosen.end()).size() != chosen.size();
    const bool empty = expected.contains(-1);
    ClearTrace();
    window.Click("Button2");
    if (conflict || empty) {
        QCOMPARE(Trace(), QStringList());
        QCOMPARE(window.Status(), QString(conflict ? Conflict : NothingChosen));
        QCOMPARE(Card(0).Routing, bytes);
    } else {
        QCOMPARE(window.Status(), QString("Aktuální nastavení zapsáno"));
    }
}

void TestFaults::identBlocks_data()
{
    QTest::addColumn<QByteArray>("block");
    // The block of 0x20 decodes to empty texts and the block of 0x00 to 16 dots.
    for (int value = 0; value < 256; ++value)
        QTest::addRow("all 0x%02X", value) << QByteArray(1024, char(value));
    QRandomGenerator random(952);
    for (int i = 0; i < 32; ++i) {
        QByteArray block(1024, '\0');
        for (char &byte : block)
            byte = char(random.bounded(256));
        QTest::addRow("random %d", i) << block;
    }
}

void TestFaults::identBlocks()
{
    QFETCH(QByteArray, block);
    sim::TCard card = sim::MakeCard(Model, 300, 70000, "");
    std::copy(block.begin(), block.end(), card.IdentBlock.begin());
    UseMachine(MachineWith({card}));
    TWindowDriver window;

    // The card is listed whatever its block holds; the contents do not decide whether it counts.
    QCOMPARE(window.CardList()->count(), 1);
    static const QRegularExpression wellFormed(
        R"(^VLM-3307Q \(Index=0, BUS=300, SLOT=70000, sn\. ([\x20-\x7f]{0,16})\)$)");
    const QRegularExpressionMatch match = wellFormed.match(window.CardList()->itemText(0));
    QVERIFY2(match.hasMatch(), qPrintable(window.CardList()->itemText(0)));
    QVERIFY(!match.captured(1).endsWith(' '));
    for (const std::string *text :
         {&CardTable[0].SerialNo, &CardTable[0].Info1, &CardTable[0].Info2, &CardTable[0].Info3}) {
        QVERIFY(text->size() <= 16);
        // The cast matters where char is signed: 0x80 and above would otherwise compare as
        // negative numbers.
        for (char c : *text)
            QVERIFY(uint8_t(c) >= 0x20 && uint8_t(c) <= 0x7F);
    }
    QCOMPARE(window.Status(), QString("Ok"));
}

// Whatever the control value, only bits 4 and 5 change: both set, then bit 4 cleared.
void TestFaults::restartKeepsOtherBits()
{
    QRandomGenerator random(6);
    // All bits set, all but bits 4 and 5 set, and the top bit alone.
    QList<uint32_t> values{0xFFFFFFFFu, 0xFFFFFFCFu, 0x80000000u};
    for (int i = 0; i < 64; ++i)
        values << random.generate();
    for (uint32_t value : values) {
        sim::TMachine machine = MachineWith({sim::MakeCard(Model, 1, 1, "SN")});
        machine.Cards[0].RestartControl = value;
        UseMachine(machine);
        TWindowDriver window;
        ClearTrace();
        window.Click("Button6");

        std::vector<uint32_t> written;
        for (const sim::TCall &call : sim::Machine().Trace)
            if (call.Function == TFunction::MemWrite)
                written.push_back(call.Value);
        // Also guards the indexing below, as a failed comparison leaves the test function.
        QCOMPARE(written.size(), size_t(2));
        // For 0x80000000 the two writes are 0x80000030 and then 0x80000020.
        QCOMPARE(written[0] & ~0x30u, value & ~0x30u);
        QCOMPARE(written[0] & 0x30u, 0x30u);
        QCOMPARE(written[1] & ~0x30u, value & ~0x30u);
        QCOMPARE(written[1] & 0x30u, 0x20u);
    }
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
