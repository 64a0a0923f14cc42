// Restarting the selected card through its restart control byte.

#include "Application.h"
#include "SimFixture.h"
#include "WindowDriver.h"

#include <QTest>

using namespace fixture;

// Clicks the restart button in a window driven against simulated cards and compares the register
// calls, the card's final state and the status text. Every test installs its machine before
// creating the window and selects list entry 1 before the click. The data rows run the same click
// from different starting values of the control register, and a second test checks that the lists
// keep what was chosen.
class TestRestart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InitializeApplication(); }
    void cleanup() { VerifyCardsLeftClean(); }

    void restart_data();
    void restart();
    void listsUntouched();
};

void TestRestart::restart_data()
{
    QTest::addColumn<uint32_t>("control");
    QTest::addColumn<uint32_t>("held");
    QTest::addColumn<uint32_t>("released");
    QTest::newRow("0x00") << 0x00u << 0x30u << 0x20u;
    QTest::newRow("0xCF") << 0xCFu << 0xFFu << 0xEFu;
    QTest::newRow("0x10") << 0x10u << 0x30u << 0x20u;
    // Setting bits 4 and 5 turns the low byte 0x0F into 0x3F, and clearing bit 4 leaves 0x2F.
    QTest::newRow("upper bits set") << 0xDEADBE0Fu << 0xDEADBE3Fu << 0xDEADBE2Fu;
}

// Bits 4 and 5 set, 10 ms, bit 4 cleared with bit 5 kept; every other bit written back as read.
void TestRestart::restart()
{
    QFETCH(uint32_t, control);
    QFETCH(uint32_t, held);
    QFETCH(uint32_t, released);
    UseMachine(sim::DefaultMachine());
    sim::Machine().Cards[2].RestartControl = control;
    TWindowDriver window;
    window.CardList()->setCurrentIndex(1); // the card at library index 2
    // Drops whatever calls the setup caused, so that the comparison covers the click alone.
    ClearTrace();

    window.Click("Button6");

    QCOMPARE(Trace(), expect::Frame(2,
                                    {expect::Read13(2, 6), expect::Write13(2, 6, held),
                                     expect::Sleep(10), expect::Write13(2, 6, released)},
                                    true));
    QCOMPARE(Card(2).RestartControl, released);
    QCOMPARE(Card(2).Restarts, 1);
    QCOMPARE(window.Status(), QString("Karta restartována"));
}

void TestRestart::listsUntouched()
{
    UseMachine(sim::DefaultMachine());
    TWindowDriver window;
    // These positions are chosen in the lists without being written, so the restart must neither
    // write nor reload them.
    window.SetRouting({0, 1, 2, 3, 4, 0});
    window.CardList()->setCurrentIndex(1);

    window.Click("Button6");

    QCOMPARE(window.Routing(), QList<int>({0, 1, 2, 3, 4, 0}));
    QCOMPARE(window.CardList()->currentIndex(), 1);
    QCOMPARE(window.CardList()->count(), 2);
    QCOMPARE(window.Status(), QString("Karta restartována"));
}

QTEST_MAIN(TestRestart)
#include "tst_restart.moc"
