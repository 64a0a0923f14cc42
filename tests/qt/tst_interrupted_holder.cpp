// A program that ended in the middle of its work on a card leaves a mark naming the card and the
// operation; every window that takes the lock after it says so once, in a box, and goes on. The
// mark stays until an operation sets that card's routing again.

#include "Application.h"
#include "CardLock.h"
#include "Form1Window.h"
#include "Layout.h"
#include "SimFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace fixture;
using TWork = platform::TCardLock::TWork;

namespace {

// The default machine's cards of the model: SIM-0001 at index 1 (list position 0), SIM-0002 at 2.
const QString FirstCardWrite = "Předchozí program skončil uprostřed práce s kartou SIM-0001 "
                               "(zápis nastavení). Zkontrolujte nastavení karty.";
const QString SecondCardStore = "Předchozí program skončil uprostřed práce s kartou SIM-0002 "
                                "(zápis do EEPROM). Zkontrolujte nastavení karty.";

// A holder that ends in the middle of a card operation, as a killed program does: a process of
// its own takes the lock, marks an operation and ends without its destructors.
bool LeaveOperationUnfinished(const std::string &serial, uint32_t index, TWork work)
{
    const pid_t child = fork();
    if (child == 0) {
        const platform::TCardLock lock(std::chrono::seconds(10));
        if (!lock.Held())
            _exit(2);
        const platform::TCardLock::TOperation operation({serial, index}, work);
        _exit(0);
    }
    int status = -1;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The marks left now, as the next program finds them: each as serial and operation.
std::vector<std::string> MarksLeft()
{
    const platform::TCardLock lock(std::chrono::seconds(10));
    std::vector<std::string> left;
    for (const platform::TCardLock::TMark &mark : platform::TCardLock::LiveMarks())
        left.push_back(mark.Card.Serial + " " + static_cast<char>(mark.Work));
    return left;
}

// Every box the window shows while the object lives: its text, icon and owner; each is closed
// with its OK.
class TBoxWatch
{
public:
    TBoxWatch()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (!box || !box->isVisible())
                    continue;
                Texts << box->text();
                Icons << box->icon();
                Owners << box->parentWidget();
                box->button(QMessageBox::Ok)->click();
            }
        });
        timer.start(10);
    }

    QStringList Texts;
    QList<QMessageBox::Icon> Icons;
    QList<QWidget *> Owners;

private:
    QTimer timer;
};

QString Status(const TForm1Window &window)
{
    return window.findChild<QLabel *>("StatusPanel")->text();
}

void Click(TForm1Window &window, const char *button)
{
    QTest::mouseClick(window.findChild<QPushButton *>(button), Qt::LeftButton);
}

} // namespace

class TestInterruptedHolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InitializeApplication(); }
    void init()
    {
        UseMachine(sim::DefaultMachine());
        std::filesystem::remove_all(platform::TCardLock::MarksName());
    }

    // Discovery takes the lock first: the box stands over the shown window, once in the run.
    // Reading keeps the mark; a write to the other card keeps it; a write to its card ends it.
    void toldOnceAndKeptUntilItsCardIsWritten()
    {
        QVERIFY(LeaveOperationUnfinished("SIM-0001", 1, TWork::Write));
        TBoxWatch boxes;
        auto window = std::make_unique<TForm1Window>();
        window->show();
        QTRY_COMPARE(boxes.Texts.size(), 1);
        QCOMPARE(boxes.Texts.front(), FirstCardWrite);
        QCOMPARE(boxes.Icons.front(), QMessageBox::Warning);
        QCOMPARE(boxes.Owners.front(), window.get());
        // It went on: discovery listed the cards.
        QCOMPARE(Status(*window), QString("Ok"));
        QCOMPARE(MarksLeft(), std::vector<std::string>{"SIM-0001 W"});

        Click(*window, "Button1");
        QCOMPARE(Status(*window), QString("Aktuální nastavení načteno"));
        QCOMPARE(MarksLeft(), std::vector<std::string>{"SIM-0001 W"});

        window->findChild<QComboBox *>("ComboBox7")->setCurrentIndex(1);
        Click(*window, "Button2");
        QCOMPARE(Status(*window), QString("Aktuální nastavení zapsáno"));
        QCOMPARE(MarksLeft(), std::vector<std::string>{"SIM-0001 W"});

        window->findChild<QComboBox *>("ComboBox7")->setCurrentIndex(0);
        Click(*window, "Button2");
        QCOMPARE(Status(*window), QString("Aktuální nastavení zapsáno"));
        QCOMPARE(MarksLeft(), std::vector<std::string>{});
        QTest::qWait(200);
        QCOMPARE(boxes.Texts.size(), 1);
    }

    // Each routing operation that ends as it should clears its card's marks; a read does not.
    void routingOperationsClearTheirCardsMarks_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("clears");
        QTest::newRow("read") << "Button1" << false;
        QTest::newRow("write") << "Button2" << true;
        QTest::newRow("reload") << "Button4" << true;
        QTest::newRow("store") << "Button5" << true;
        QTest::newRow("restart") << "Button6" << true;
    }
    void routingOperationsClearTheirCardsMarks()
    {
        QFETCH(QString, button);
        QFETCH(bool, clears);
        TBoxWatch boxes;
        auto window = std::make_unique<TForm1Window>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(LeaveOperationUnfinished("SIM-0001", 1, TWork::EepromStore));
        QVERIFY(LeaveOperationUnfinished("SIM-0002", 2, TWork::Restart));
        Click(*window, button.toLatin1().constData());
        QTRY_COMPARE(boxes.Texts.size(), 1);
        QVERIFY(boxes.Texts[0].contains("kartou SIM-0001 (zápis do EEPROM)"));
        QVERIFY(boxes.Texts[0].contains("kartou SIM-0002 (restart karty)"));
        const std::vector<std::string> left =
            clears ? std::vector<std::string>{"SIM-0002 X"}
                   : std::vector<std::string>{"SIM-0001 S", "SIM-0002 X"};
        QCOMPARE(MarksLeft(), left);
    }

    // A shown window's card operation takes the lock after the holder: the box follows it, and
    // the operation was done. A later holder's mark is told too, once.
    void toldAfterACardOperation()
    {
        TBoxWatch boxes;
        auto window = std::make_unique<TForm1Window>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(LeaveOperationUnfinished("SIM-0002", 2, TWork::EepromStore));
        ClearTrace();

        Click(*window, "Button1");

        QTRY_COMPARE(boxes.Texts.size(), 1);
        QCOMPARE(boxes.Texts.front(), SecondCardStore);
        QCOMPARE(Status(*window), QString("Aktuální nastavení načteno"));
        QCOMPARE(Trace(), expect::Frame(1, expect::ReadRouting(1)));

        Click(*window, "Button1");
        QTest::qWait(200);
        QCOMPARE(boxes.Texts.size(), 1);

        QVERIFY(LeaveOperationUnfinished("SIM-0001", 1, TWork::Write));
        Click(*window, "Button1");
        QTRY_COMPARE(boxes.Texts.size(), 2);
        QCOMPARE(boxes.Texts[1], FirstCardWrite);
    }
};

QTEST_MAIN(TestInterruptedHolder)
#include "tst_interrupted_holder.moc"
