// Reading and writing the UART routing, live and through the card's EEPROM.

#include "Application.h"
#include "Routing.h"
#include "SimFixture.h"
#include "WindowDriver.h"

#include <QTest>

using namespace fixture;

namespace {

using TCodes = std::array<uint8_t, 6>;
constexpr uint32_t Model = 0x0401;
// The tests compare these texts with the whole status line, so a change of wording in the program
// has to be made here too.
const char *const Conflict = "Chyba - nelze přiřadit stejný konektor na více UART";
const char *const NothingChosen = "Chyba - u některého UART není vybráno připojení";
// One register per UART list, in slot order. The helpers below walk this array, so its order is
// also the order of calls the tests demand.
const uint32_t RoutingOffsets[] = {0x280, 0x284, 0x288, 0x28C, 0x290, 0x294};

// One card of the model, at index 0, with the given live and EEPROM routing.
void UseCard(TCodes live, TCodes eeprom)
{
    sim::TCard card = sim::MakeCard(Model, 1, 1, "SN");
    card.Routing = live;
    card.Eeprom = eeprom;
    UseMachine(MachineWith({card}));
}

// Builds the trace lines expected from one reading of the routing: six reads in slot order. It
// touches no card itself.
QStringList ReadRouting()
{
    QStringList lines;
    for (uint32_t offset : RoutingOffsets)
        lines << expect::Read(0, offset);
    return lines;
}

// Builds the twelve lines expected from a routing write. Without the six zeros first, moving a
// connector from a later slot to an earlier one would put it on two UARTs for a moment: going from
// {0,0,0,0,0,1} to {1,0,0,0,0,0}, slot 0 is set while slot 5 still holds 1.
QStringList PutRouting(TCodes codes)
{
    QStringList lines;
    for (uint32_t offset : RoutingOffsets)
        lines << expect::Write(0, offset, 0);
    for (int slot = 0; slot < 6; ++slot)
        lines << expect::Write(0, RoutingOffsets[slot], codes[slot]);
    return lines;
}

// The expected exchange for one EEPROM command: write it, wait 10 ms, read the register back once.
// The tests use 1 to store the live routing and 2 to load it back.
QStringList EepromCommand(uint32_t command)
{
    return {expect::Write(0, 0x2C0, command), expect::Sleep(10), expect::Read(0, 0x2C0)};
}

} // namespace

// Lets TCodes travel through a test data column. The macro has to stand at global scope, and it
// needs the alias because the comma inside the array type would split its argument.
Q_DECLARE_METATYPE(TCodes)

class TestRouting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InitializeApplication(); }
    // Qt Test runs this after each test function and after each data row, so a card left in a bad
    // state is reported against the row that caused it.
    void cleanup() { VerifyCardsLeftClean(); }

    void connectorCodes();
    void readLive();
    void write_data();
    void write();
    void writeAfterKeyboardChoice();
    void reloadFromEeprom();
    void storeToEeprom();
    void conflictTouchesNoCard_data();
    void conflictTouchesNoCard();
    void doubleAssignmentOnCardShownAsIs_data();
    void doubleAssignmentOnCardShownAsIs();
    void unknownCodeShownAsNoChoice();
};

// List positions 1 to 4 stand for codes 3, 4, 1 and 2. This mapping is its own inverse, so mixing
// up the two functions would not show in the loop; the register values after it check what only
// the reverse direction has to handle.
void TestRouting::connectorCodes()
{
    // Position -> code, and the same table back.
    const int codes[] = {0, 3, 4, 1, 2};
    for (int position = 0; position < 5; ++position) {
        QCOMPARE(int(CodeForPosition(position)), codes[position]);
        QCOMPARE(PositionForRegister(CodeForPosition(position)), position);
    }
    // Only the low byte of a register counts: 0xFFFFFF03 is read as code 3, which is position 1.
    QCOMPARE(PositionForRegister(0xFFFFFF03u), 1);
    QCOMPARE(PositionForRegister(5), -1);
    // The low byte of 0x1FF is 0xFF, which is no code, so the set bit above it must not rescue the
    // value.
    QCOMPARE(PositionForRegister(0x0100u | 0xFFu), -1);
}

void TestRouting::readLive()
{
    // The EEPROM holds zeros, so a reading taken from there instead of the live registers would
    // give the wrong lists.
    UseCard({3, 4, 1, 2, 0, 0}, {0, 0, 0, 0, 0, 0});
    TWindowDriver window;
    // Starts the lists from a state that differs from the expected one, so that the click has to
    // change them.
    window.SetRouting({0, 0, 0, 0, 0, 0});
    ClearTrace();

    window.Click("Button1");

    QCOMPARE(Trace(), expect::Frame(0, ReadRouting()));
    QCOMPARE(window.Routing(), QList<int>({1, 2, 3, 4, 0, 0}));
    QCOMPARE(window.Status(), QString("Aktuální nastavení načteno"));
}

void TestRouting::write_data()
{
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<TCodes>("codes");
    QTest::newRow("defaults") << QList<int>{3, 4, 1, 2, 0, 0} << TCodes{1, 2, 3, 4, 0, 0};
    // Position 0 may repeat: six unconnected UARTs are no conflict.
    QTest::newRow("all unconnected") << QList<int>{0, 0, 0, 0, 0, 0} << TCodes{0, 0, 0, 0, 0, 0};
    // Positions 4, 3, 2, 1 become codes 2, 1, 4, 3, which exercises the four connectors in reverse
    // order.
    QTest::newRow("each connector once, EUARTs first")
        << QList<int>{0, 0, 4, 3, 2, 1} << TCodes{0, 0, 2, 1, 4, 3};
}

// Writing clears all six registers first, then sets each slot's code, in slot order.
void TestRouting::write()
{
    QFETCH(QList<int>, positions);
    QFETCH(TCodes, codes);
    // The EEPROM is filled with 4, a value none of the rows writes to all six slots, so an
    // accidental store would be noticed.
    UseCard({0, 0, 0, 0, 0, 0}, {4, 4, 4, 4, 4, 4});
    TWindowDriver window;
    window.SetRouting(positions);
    ClearTrace();

    window.Click("Button2");

    QCOMPARE(Trace(), expect::Frame(0, PutRouting(codes)));
    QCOMPARE(Card(0).Routing, codes);
    // A live write must stop at the registers; storing is a separate button.
    QCOMPARE(Card(0).Eeprom, (TCodes{4, 4, 4, 4, 4, 4}));
    QCOMPARE(window.Status(), QString("Aktuální nastavení zapsáno"));
}

// Uses real key presses instead of setting the index, so the choice takes the path a user's would.
// No routing is set beforehand: the test relies on the positions a new window starts with, {3, 4,
// 1, 2, 0, 0}.
void TestRouting::writeAfterKeyboardChoice()
{
    UseCard({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0});
    TWindowDriver window;
    QComboBox *euart3 = window.List("ComboBox5");
    euart3->setFocus();
    for (int step = 0; step < 4; ++step)
        QTest::keyClick(euart3, Qt::Key_Down);
    // K2 on the extension, which COM PC UART2 has by default.
    QCOMPARE(euart3->currentIndex(), 4);
    window.Click("Button2");
    QCOMPARE(window.Status(), QString(Conflict));

    // Frees the connector by disconnecting the second UART. The positions are then {3, 0, 1, 2, 4,
    // 0}, which the write turns into codes {1, 0, 3, 4, 2, 0}.
    window.List("ComboBox2")->setCurrentIndex(0);
    window.Click("Button2");

    QCOMPARE(Card(0).Routing, (TCodes{1, 0, 3, 4, 2, 0}));
    QCOMPARE(window.Status(), QString("Aktuální nastavení zapsáno"));
}

void TestRouting::reloadFromEeprom()
{
    // Live and EEPROM routing differ in slots 0, 1, 4 and 5, so showing the old live values would
    // fail the test.
    UseCard({1, 2, 3, 4, 0, 0}, {0, 0, 3, 4, 1, 2});
    TWindowDriver window;
    ClearTrace();

    window.Click("Button4");

    // The reload command has to come before the six reads, because the lists are filled from the
    // live registers it changes.
    QCOMPARE(Trace(), expect::Frame(0, EepromCommand(2) + ReadRouting()));
    QCOMPARE(Card(0).Routing, (TCodes{0, 0, 3, 4, 1, 2}));
    QCOMPARE(window.Routing(), QList<int>({0, 0, 1, 2, 3, 4}));
    QCOMPARE(window.Status(), QString("Nastavení z EEPROM načteno"));
}

// Storing writes, stores, has the card reload what it stored and shows it.
void TestRouting::storeToEeprom()
{
    // Both copies start at zero, so the codes found afterwards can only come from the click.
    UseCard({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0});
    TWindowDriver window;
    window.SetRouting({0, 3, 4, 1, 2, 0});
    ClearTrace();

    window.Click("Button5");

    const TCodes codes{0, 1, 2, 3, 4, 0};
    // The order matters: the store takes the live registers, so they are written first, and the
    // reload then proves what the EEPROM really holds before the lists are read back.
    QCOMPARE(Trace(), expect::Frame(0, PutRouting(codes) + EepromCommand(1) + EepromCommand(2) +
                                           ReadRouting()));
    QCOMPARE(Card(0).Eeprom, codes);
    QCOMPARE(Card(0).Routing, codes);
    QCOMPARE(window.Routing(), QList<int>({0, 3, 4, 1, 2, 0}));
    QCOMPARE(window.Status(), QString("Nastavení do EEPROM zapsáno"));
}

// Crosses both writing buttons with and without a card, four rows in all. The rows without a card
// show that the conflict is reported before the lack of a card is.
void TestRouting::conflictTouchesNoCard_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("withCard");
    for (const char *button : {"Button2", "Button5"}) {
        QTest::addRow("%s, card selected", button) << button << true;
        QTest::addRow("%s, no card", button) << button << false;
    }
}

void TestRouting::conflictTouchesNoCard()
{
    QFETCH(QString, button);
    QFETCH(bool, withCard);
    if (withCard)
        UseCard({1, 2, 3, 4, 0, 0}, {1, 2, 3, 4, 0, 0});
    else
        UseMachine(sim::TMachine{});
    TWindowDriver window;
    // EUART3 and EUART4 both on K1 of the card; EUART1 moved off it.
    window.SetRouting({3, 4, 0, 2, 1, 1});
    ClearTrace();

    window.Click(qPrintable(button));

    // An empty trace means that not even the clearing writes were made, so the card keeps its
    // earlier routing.
    QCOMPARE(Trace(), QStringList());
    QCOMPARE(window.Status(), QString(Conflict));
    // The refused choice stays in the lists, where the user can correct it.
    QCOMPARE(window.Routing(), QList<int>({3, 4, 0, 2, 1, 1}));
}

void TestRouting::doubleAssignmentOnCardShownAsIs_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("status");
    QTest::newRow("read") << "Button1"
                          << "Aktuální nastavení načteno";
    QTest::newRow("reload from EEPROM") << "Button4"
                                        << "Nastavení z EEPROM načteno";
}

// Only a write refuses a double assignment; reading shows the card as it is.
void TestRouting::doubleAssignmentOnCardShownAsIs()
{
    QFETCH(QString, button);
    QFETCH(QString, status);
    // Live and EEPROM routing are the same, so both buttons must end with the same lists: code 3
    // shows as position 1 and code 4 as position 2.
    UseCard({3, 3, 0, 0, 4, 4}, {3, 3, 0, 0, 4, 4});
    TWindowDriver window;

    window.Click(qPrintable(button));
    QCOMPARE(window.Routing(), QList<int>({1, 1, 0, 0, 2, 2}));
    QCOMPARE(window.Status(), status);

    // The lists now hold the double assignment taken from the card, and writing them back
    // unchanged must be refused.
    ClearTrace();
    window.Click("Button2");
    QCOMPARE(window.Status(), QString(Conflict));
    QCOMPARE(Trace(), QStringList());
}

// A register byte that is no connector code leaves its list empty; a write is then refused
// until a choice is made.
void TestRouting::unknownCodeShownAsNoChoice()
{
    // Slots 1, 2 and 3 hold 7, 0xFF and 5, none of them a code, and show as -1. The other slots
    // hold 1, 0 and 2 and show as positions 3, 0 and 4, so one bad register does not spoil its
    // neighbours.
    UseCard({1, 7, 0xFF, 5, 0, 2}, {0, 0, 0, 0, 0, 0});
    TWindowDriver window;

    window.Click("Button1");
    QCOMPARE(window.Routing(), QList<int>({3, -1, -1, -1, 0, 4}));
    QCOMPARE(window.Status(), QString("Aktuální nastavení načteno"));

    for (const char *button : {"Button2", "Button5"}) {
        // Cleared in each pass, so that calls from one button cannot be taken for those of the
        // other.
        ClearTrace();
        window.Click(button);
        QCOMPARE(Trace(), QStringList());
        QCOMPARE(window.Status(), QString(NothingChosen));
    }
    // The unknown bytes are still on the card: showing them as no choice did not replace them with
    // zeros.
    QCOMPARE(Card(0).Routing, (TCodes{1, 7, 0xFF, 5, 0, 2}));

    // Fills the three empty lists with positions 0, 1 and 2, which become codes 0, 3 and 4.
    // Together with the untouched slots no connector is used twice, so the write goes through.
    window.List("ComboBox2")->setCurrentIndex(0);
    window.List("ComboBox3")->setCurrentIndex(1);
    window.List("ComboBox4")->setCurrentIndex(2);
    window.Click("Button2");
    QCOMPARE(Card(0).Routing, (TCodes{1, 0, 3, 4, 0, 2}));
}

QTEST_MAIN(TestRouting)
#include "tst_routing.moc"
