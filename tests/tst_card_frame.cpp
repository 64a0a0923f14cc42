// The card operation frame: select, open, region base, work, close, report; and FormClose.

#include "Application.h"
#include "SimFixture.h"
#include "WindowDriver.h"
#include "zavel_ox952.h"

#include <QTest>

using namespace fixture;
using sim::TFunction;

namespace {
const char *const LibraryError = "Chyba knihovny Zavel_OX952";
const char *const CardButtons[] = {"Button1", "Button2", "Button4", "Button5", "Button6"};
} // namespace

class TestCardFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InitializeApplication(); }
    void cleanup() { VerifyCardsLeftClean(); }

    void noCardSelected_data();
    void noCardSelected();
    void runsTheSequenceOnTheSelectedCard();
    void refusedCardIsLeftAlone_data();
    void refusedCardIsLeftAlone();
    void formClose_data();
    void formClose();
};

void TestCardFrame::noCardSelected_data()
{
    QTest::addColumn<QString>("button");
    for (const char *button : CardButtons)
        QTest::newRow(button) << button;
}

void TestCardFrame::noCardSelected()
{
    QFETCH(QString, button);
    UseMachine(MachineWith({sim::MakeCard(0x0402, 1, 1, "OTHER")}));
    TWindowDriver window;
    QCOMPARE(window.CardList()->currentIndex(), -1);
    window.Form().SetStatus("previous message");
    ClearTrace();

    window.Click(qPrintable(button));

    QCOMPARE(Trace(), QStringList());
    QCOMPARE(window.Status(), QString("previous message"));
}

// The card list's position leads to the card's library number, which every call then uses.
void TestCardFrame::runsTheSequenceOnTheSelectedCard()
{
    UseMachine(MachineWith({sim::MakeCard(0x0402, 1, 1, "A"), sim::MakeCard(0x0401, 1, 2, "B"),
                            sim::MakeCard(0x0402, 1, 3, "C"), sim::MakeCard(0x0401, 1, 4, "D")}));
    TWindowDriver window;
    window.CardList()->setCurrentIndex(1);
    ClearTrace();

    bool openDuringSequence = false;
    window.Form().RunCardOperation(
        zavel_ox952::OX952_BAR11_BaseAdr,
        [&] {
            openDuringSequence = CardOpen;
            zavel_ox952::OX952_MemWrite(RegionBase, 0x284, 2);
        },
        "hotovo");

    QCOMPARE(CardNo, 3u);
    QVERIFY(openDuringSequence);
    QVERIFY(!CardOpen);
    QCOMPARE(Trace(), expect::Frame(3, {expect::Write(3, 0x284, 2)}));
    QCOMPARE(window.Status(), QString("hotovo"));
}

void TestCardFrame::refusedCardIsLeftAlone_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("openRefused");
    for (const char *button : CardButtons) {
        QTest::addRow("%s, open refused", button) << button << true;
        QTest::addRow("%s, region refused", button) << button << false;
    }
}

// A refused open leaves the card alone; a refused region query closes it again at once. Either
// way no register is touched and the lists stay as they were.
void TestCardFrame::refusedCardIsLeftAlone()
{
    QFETCH(QString, button);
    QFETCH(bool, openRefused);
    const bool secondRegion = button == "Button6";
    const TFunction regionQuery =
        secondRegion ? TFunction::BAR13_BaseAdr : TFunction::BAR11_BaseAdr;

    sim::TCard card = sim::MakeCard(0x0401, 1, 1, "A");
    sim::SetRouting(card, {1, 2, 3, 4, 0, 0});
    UseMachine(MachineWith({card}));
    // Discovery opened the card and asked for its first region once already.
    const uint32_t fromCall = secondRegion && !openRefused ? 1 : 2;
    sim::Machine().Failures.push_back({openRefused ? TFunction::Open : regionQuery, 0, fromCall});

    TWindowDriver window;
    const QList<int> routingBefore = window.Routing();
    ClearTrace();

    window.Click(qPrintable(button));

    const QString region = secondRegion ? expect::Bar13(0, true) : expect::Bar11(0, true);
    const QStringList expected = openRefused
                                     ? QStringList{expect::Open(0, true)}
                                     : QStringList{expect::Open(0), region, expect::Close(0)};
    QCOMPARE(Trace(), expected);
    QCOMPARE(window.Status(), QString(LibraryError));
    QVERIFY(!CardOpen);
    QCOMPARE(window.Routing(), routingBefore);
    const std::array<uint8_t, 6> unchanged{1, 2, 3, 4, 0, 0};
    QCOMPARE(Card(0).Routing, unchanged);
}

void TestCardFrame::formClose_data()
{
    QTest::addColumn<bool>("cardLeftOpen");
    QTest::newRow("nothing open") << false;
    QTest::newRow("card left open") << true;
}

void TestCardFrame::formClose()
{
    QFETCH(bool, cardLeftOpen);
    UseMachine(sim::DefaultMachine());
    TWindowDriver window;
    if (cardLeftOpen) {
        // As if discovery had been cut short while it held card 2 open: CardNo then holds a
        // table position, not the card's number.
        zavel_ox952::OX952_Open(2, 0);
        CardOpen = true;
        OpenCardIndex = 2;
        CardNo = 1;
    }
    ClearTrace();

    window.Form().close();

    const QStringList expected =
        cardLeftOpen ? QStringList{expect::Sleep(1), expect::Close(2)} : QStringList{};
    QCOMPARE(Trace(), expected);
    QVERIFY(!CardOpen);
    QVERIFY(!window.Form().isVisible());
}

QTEST_MAIN(TestCardFrame)
#include "tst_card_frame.moc"
