// A program that ended in the middle of its work on a card leaves a mark under the lock for the
// PC's cards; the window that takes the lock next says so once, in a box, and goes on.

#include "Application.h"
#include "CardLock.h"
#include "Form1Window.h"
#include "Layout.h"
#include "SimFixture.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>

using namespace fixture;

namespace {

const QString Warning =
    "Předchozí program skončil uprostřed práce s kartou. Zkontrolujte nastavení karty.";

// A holder that ends in the middle of a card operation, as a killed program does: a process of
// its own takes the lock, marks an operation and ends without its destructors.
bool LeaveOperationUnfinished()
{
    const pid_t child = fork();
    if (child == 0) {
        const platform::TCardLock lock(std::chrono::seconds(10));
        if (!lock.Held())
            _exit(2);
        const platform::TCardLock::TOperation operation;
        _exit(0);
    }
    int status = -1;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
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

} // namespace

class TestInterruptedHolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InitializeApplication(); }
    void init() { UseMachine(sim::DefaultMachine()); }

    // Discovery takes the lock first: the box stands over the shown window, once.
    void toldOnceAtStartUp()
    {
        QVERIFY(LeaveOperationUnfinished());
        TBoxWatch boxes;
        auto window = std::make_unique<TForm1Window>();
        window->show();
        QTRY_COMPARE(boxes.Texts.size(), 1);
        QCOMPARE(boxes.Texts.front(), Warning);
        QCOMPARE(boxes.Icons.front(), QMessageBox::Warning);
        QCOMPARE(boxes.Owners.front(), window.get());
        // It went on: discovery listed the cards.
        QCOMPARE(Status(*window), QString("Ok"));
        window.reset();

        auto next = std::make_unique<TForm1Window>();
        next->show();
        QTest::qWait(200);
        QCOMPARE(boxes.Texts.size(), 1);
        QCOMPARE(Status(*next), QString("Ok"));
    }

    // A shown window's card operation takes the lock after the holder: the box follows it, and
    // the operation was done.
    void toldAfterACardOperation()
    {
        TBoxWatch boxes;
        auto window = std::make_unique<TForm1Window>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(LeaveOperationUnfinished());
        ClearTrace();

        QTest::mouseClick(window->findChild<QPushButton *>("Button1"), Qt::LeftButton);

        QTRY_COMPARE(boxes.Texts.size(), 1);
        QCOMPARE(boxes.Texts.front(), Warning);
        QCOMPARE(Status(*window), QString("Aktuální nastavení načteno"));
        QCOMPARE(Trace(), expect::Frame(1, expect::ReadRouting(1)));

        QTest::mouseClick(window->findChild<QPushButton *>("Button1"), Qt::LeftButton);
        QTest::qWait(200);
        QCOMPARE(boxes.Texts.size(), 1);
    }
};

QTEST_MAIN(TestInterruptedHolder)
#include "tst_interrupted_holder.moc"
