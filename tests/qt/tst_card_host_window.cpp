// The Qt window over the card host, as the program runs it: the built simulated library in the
// built host, started from this test's folder. What the library does there (a hang, a slow call,
// a fault or an exit nothing survives) never ends the window, never freezes it and is told in its
// box; and nothing reaches the form in the middle of a handler.

#include "Application.h"
#include "CardLock.h"
#include "Form1Window.h"
#include "LibraryFailureText.h"
#include "ScratchDirectory.h"
#include "TestCardLock.h"
#include "card_host.h"
#include "zavel_ox952.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string OneCard = "card 0x0401 bus=1 slot=2 serial=SN-A\n"
                            "routing 3 4 1 2 0 0\n";

QString StatusOf(TForm1Window &window)
{
    return window.findChild<QLabel *>("StatusPanel")->text();
}

int CardsOf(TForm1Window &window)
{
    return window.findChild<QComboBox *>("ComboBox7")->count();
}

// The texts of the boxes the window shows from now on, each closed with its OK as it appears.
class TBoxWatch : public QObject
{
public:
    TBoxWatch()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(widget);
                    box && box->isVisible() && !Answered(box)) {
                    answered.push_back(box);
                    Texts.push_back(box->text());
                    box->button(QMessageBox::Ok)->click();
                }
        });
        timer.start(20);
    }
    QStringList Texts;

private:
    QTimer timer;
    // A box closed stays visible until its own loop has ended; a box made later may take its
    // address once it is gone.
    QList<QPointer<QMessageBox>> answered;
    bool Answered(QMessageBox *box) const
    {
        for (const QPointer<QMessageBox> &seen : answered)
            if (seen.data() == box)
                return true;
        return false;
    }
};

} // namespace

class TestCardHostWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        InitializeApplication();
        platform::UseTestCardLock();
    }
    // A card operation a row before left interrupted (its library's process ended in it) is this
    // process's own, never told to it; none is left over for the next row all the same.
    void init() { std::filesystem::remove_all(platform::TCardLock::MarksName()); }
    void cleanup()
    {
        zavel_ox952::Unbind();
        zavel_ox952::ForgetCardHost();
        zavel_ox952::SetCallTimeout(60s);
    }

    void hungDiscoveryShowsTheWindowThenEndsInABox();
    void slowCallKeepsTheWindowAliveAndDefersItsClose();
    void processEndInACallIsABoxAndTheWindowLivesOn_data();
    void processEndInACallIsABoxAndTheWindowLivesOn();

private:
    // The scenario for the simulated library the host loads, with its state and trace beside.
    void UseScenario(const std::string &scenario)
    {
        folder = std::make_unique<TScratchDirectory>();
        const std::string root = folder->Path().string();
        std::ofstream(root + "/cards.scenario") << scenario;
        setenv("ZAVEL_OX952_SIM_SCENARIO", (root + "/cards.scenario").c_str(), 1);
        setenv("ZAVEL_OX952_SIM_STATE", (root + "/cards.state").c_str(), 1);
        setenv("ZAVEL_OX952_SIM_TRACE", (root + "/calls.trace").c_str(), 1);
    }
    void Bind()
    {
        zavel_ox952::TBindFailure failure;
        QVERIFY2(zavel_ox952::BindHostedLibrary(failure), failure.Error.c_str());
    }

    std::unique_ptr<TScratchDirectory> folder;
};

// Discovery that never returns: the window is shown after about two seconds, saying what it waits
// for; at the deadline the host is ended, and the window lives on without cards and says why.
void TestCardHostWindow::hungDiscoveryShowsTheWindowThenEndsInABox()
{
    UseScenario(OneCard + "hang MemRead call=3\n");
    zavel_ox952::SetCallTimeout(4s);
    Bind();

    bool shownWhileWaiting = false;
    QString statusWhileWaiting;
    TForm1Window *made = nullptr;
    // Runs inside discovery, as the window answers its messages.
    QTimer::singleShot(3000, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TForm1Window *>(widget)) {
                made = window;
                shownWhileWaiting = window->isVisible();
                statusWhileWaiting = StatusOf(*window);
            }
    });
    QElapsedTimer clock;
    clock.start();
    TForm1Window window;
    const qint64 took = clock.elapsed();

    QCOMPARE(made, &window);
    QVERIFY(shownWhileWaiting);
    QCOMPARE(statusWhileWaiting, QString::fromStdString(TForm1::WaitingText("OX952_MemRead")));
    QVERIFY2(took >= 4000 && took < 15000, QByteArray::number(took));
    QCOMPARE(StatusOf(window), QString("Chyba knihovny Zavel_OX952"));
    QCOMPARE(CardsOf(window), 0);
    const TFormOutcome &outcome = window.Form().LastOutcome();
    QVERIFY(outcome.CallFailure.has_value());
    QCOMPARE(outcome.CallFailure->Failure.Kind, zavel_ox952::TBindFailureKind::LibraryTimeout);
    QCOMPARE(outcome.CallFailure->Failure.Function, std::string("OX952_MemRead"));

    TBoxWatch boxes;
    window.show();
    QTRY_COMPARE(boxes.Texts.size(), 1);
    QVERIFY(boxes.Texts[0].startsWith(
        "Knihovna karty libzavel_ox952.so neodpověděla do 4 s ve funkci OX952_MemRead."));
    // The window goes on; the library is called no more.
    window.findChild<QPushButton *>("Button1")->click();
    QCOMPARE(StatusOf(window), QString("Chyba knihovny Zavel_OX952"));
    QVERIFY(window.isVisible());
}

// A slow read: the window keeps answering (its timers run, it repaints), says what it waits for,
// and a close asked for meanwhile waits until the read has ended and closed the card.
void TestCardHostWindow::slowCallKeepsTheWindowAliveAndDefersItsClose()
{
    // Discovery makes 1025 reads; the first routing register's read is slow.
    UseScenario(OneCard + "slow MemRead from=1026 ms=700\n");
    Bind();
    TForm1Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(StatusOf(window), QString("Ok"));

    QString statusDuringCall;
    bool busyDuringCall = false;
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    QTimer::singleShot(500, [&] {
        statusDuringCall = StatusOf(window);
        busyDuringCall = window.Form().Busy();
        window.close();
    });
    window.findChild<QPushButton *>("Button1")->click();

    QCOMPARE(statusDuringCall, QString::fromStdString(TForm1::WaitingText("OX952_MemRead")));
    QVERIFY(busyDuringCall);
    QVERIFY2(ticks >= 10, QByteArray::number(ticks));
    // The read ended whole, and only then did the window close.
    QCOMPARE(StatusOf(window), QString("Aktuální nastavení načteno"));
    QVERIFY(!window.isVisible());
}

void TestCardHostWindow::processEndInACallIsABoxAndTheWindowLivesOn_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("told");
    // The second Open is the read's, after discovery's.
    QTest::newRow("access violation")
        << "fault Open kind=access-violation call=2"
        << "Knihovna karty libzavel_ox952.so selhala ve funkci OX952_Open.\n\nSignál SIGSEGV (11)";
    QTest::newRow("stack overflow")
        << "fault Open kind=stack-overflow call=2"
        << "Knihovna karty libzavel_ox952.so selhala ve funkci OX952_Open.\n\nSignál SIGSEGV (11)";
    QTest::newRow("fail-fast") << "fault Open kind=fail-fast call=2"
                               << "Knihovna karty libzavel_ox952.so selhala ve funkci "
                                  "OX952_Open.\n\nSignál SIGABRT (6)";
    QTest::newRow("exit") << "exit Open status=4 call=2"
                          << "Knihovna karty libzavel_ox952.so ukončila svůj proces ve funkci "
                             "OX952_Open se stavem 4.";
}

void TestCardHostWindow::processEndInACallIsABoxAndTheWindowLivesOn()
{
    QFETCH(QString, line);
    QFETCH(QString, told);
    UseScenario(OneCard + line.toStdString() + "\n");
    Bind();
    TForm1Window window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(CardsOf(window), 1);

    TBoxWatch boxes;
    window.findChild<QPushButton *>("Button1")->click();
    QTRY_COMPARE(boxes.Texts.size(), 1);
    QVERIFY2(boxes.Texts[0].startsWith(told), qPrintable(boxes.Texts.join("\n--\n")));
    QCOMPARE(StatusOf(window), QString("Chyba knihovny Zavel_OX952"));
    // The read's mark stays for the next program, which this one is not: the buttons below tell
    // nothing of it.
    {
        const platform::TCardLock lock(0ms);
        const std::vector<platform::TCardLock::TMark> marks = platform::TCardLock::LiveMarks();
        QCOMPARE(marks.size(), size_t(1));
        QCOMPARE(marks[0].Card.Serial, std::string("SN-A"));
        QVERIFY(marks[0].Work == platform::TCardLock::TWork::Read);
    }
    // The window lives on, its card listed, the library called no more.
    for (const char *button : {"Button1", "Button2", "Button4", "Button5", "Button6"})
        window.findChild<QPushButton *>(button)->click();
    QVERIFY2(boxes.Texts.size() == 1, qPrintable(boxes.Texts.join("\n--\n")));
    QCOMPARE(StatusOf(window), QString("Chyba knihovny Zavel_OX952"));
    QCOMPARE(CardsOf(window), 1);
    QVERIFY(window.isVisible());
}

QTEST_MAIN(TestCardHostWindow)
#include "tst_card_host_window.moc"
