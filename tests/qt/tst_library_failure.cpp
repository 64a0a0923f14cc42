// Binding failures as the user meets them: the program's own search finds a file beside the
// executable (here the test's) that is missing, for the other bitness, empty, text or lacking a
// function; the window, once shown, says why in one box it owns, and then behaves as it does
// with no library at all.

#include "Application.h"
#include "Form1Window.h"
#include "LibraryFailureText.h"
#include "Routing.h"
#include "ShownWindow.h"
#include "SimFixture.h"
#include "zavel_ox952.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace fixture;

namespace {

const QString LibraryName = "libzavel_ox952.so";

QString PlantedPath()
{
    return QCoreApplication::applicationDirPath() + "/" + LibraryName;
}

// The file the row plants beside the executable, removed again when the row ends.
struct TPlantedLibrary
{
    explicit TPlantedLibrary(const QByteArray &contents, const QString &copyOf)
    {
        QFile::remove(PlantedPath());
        if (!copyOf.isEmpty()) {
            if (!QFile::copy(copyOf, PlantedPath()))
                qFatal("cannot copy %s", qPrintable(copyOf));
            return;
        }
        QFile file(PlantedPath());
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            qFatal("cannot write %s", qPrintable(PlantedPath()));
    }
    ~TPlantedLibrary() { QFile::remove(PlantedPath()); }
};

// The ELF header of a shared object of the given class (1: 32-bit, 2: 64-bit) and machine (3:
// x86, 183: AArch64), little-endian: what a build of the library for that machine starts with.
QByteArray ElfHeader(char elfClass, unsigned char machine)
{
    QByteArray header(64, '\0');
    header.replace(0, 4,
                   QByteArray("\x7F"
                              "ELF",
                              4));
    header[4] = elfClass;
    header[5] = 1;  // little-endian
    header[6] = 1;  // EV_CURRENT
    header[16] = 3; // ET_DYN
    header[18] = static_cast<char>(machine);
    header[20] = 1;
    return header;
}

struct TWindowState
{
    QString Status;
    QList<int> Routing;
    int Cards = 0;
    bool operator==(const TWindowState &other) const
    {
        return Status == other.Status && Routing == other.Routing && Cards == other.Cards;
    }
};

TWindowState StateOf(const TForm1Window &window)
{
    TWindowState state;
    state.Status = window.findChild<QLabel *>("StatusPanel")->text();
    for (const TRoutingSlot &slot : RoutingSlots)
        state.Routing << window.findChild<QComboBox *>(slot.List)->currentIndex();
    state.Cards = window.findChild<QComboBox *>("ComboBox7")->count();
    return state;
}

struct TShownBox
{
    int Count = 0;
    QString Text;
    QString Title;
    QWidget *Owner = nullptr;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    bool Modal = false;
};

// Shows the window's box the way the program does and reads it, then presses its OK.
TShownBox ShowAndDismiss(TForm1Window &window, const std::string &text)
{
    TShownBox seen;
    QTimer::singleShot(0, &window, [&seen] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            ++seen.Count;
            seen.Text = box->text();
            seen.Title = box->windowTitle();
            seen.Owner = box->parentWidget();
            seen.Icon = box->icon();
            seen.Modal = box->isModal();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
    });
    window.ShowLibraryFailure(text);
    return seen;
}

} // namespace

class TestLibraryFailure : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InitializeApplication(); }
    void init() { UseMachine(sim::DefaultMachine()); }
    void cleanup() { zavel_ox952::Unbind(); }

    void boxSaysWhy_data();
    void boxSaysWhy();
};

void TestLibraryFailure::boxSaysWhy_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("copyOf");
    QTest::addColumn<bool>("planted");
    QTest::addColumn<QString>("reason");

    const QString planted = PlantedPath();
    QTest::newRow("missing") << QByteArray() << QString() << false
                             << "Soubor libzavel_ox952.so nebyl nalezen.";
    QTest::newRow("other bitness")
        << ElfHeader(1, 3) << QString() << true
        << "Soubor " + planted +
               " je 32bitová knihovna, tento program je 64bitový. Použijte 64bitovou knihovnu.";
    QTest::newRow("zero bytes") << QByteArray() << QString() << true
                                << "Soubor " + planted + " není sdílená knihovna.";
    QTest::newRow("text file") << QByteArray("ZAVEL_OX952 card library\n") << QString() << true
                               << "Soubor " + planted + " není sdílená knihovna.";
    // A library the loader refuses for no reason of the user's own: the loader's text.
    QTest::newRow("another machine") << ElfHeader(2, 183) << QString() << true << QString();
    QTest::newRow("missing function")
        << QByteArray() << QString(LACKS_FUNCTION_LIBRARY) << true
        << "V souboru " + planted +
               " chybí funkce OX952_MemRead (hledána pod jmény OX952_MemRead, "
               "_OX952_MemRead@8, OX952_MemRead@8, _OX952_MemRead).";
}

void TestLibraryFailure::boxSaysWhy()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, copyOf);
    QFETCH(bool, planted);
    QFETCH(QString, reason);

    std::unique_ptr<TPlantedLibrary> library;
    if (planted)
        library = std::make_unique<TPlantedLibrary>(contents, copyOf);
    zavel_ox952::TBindFailure failure;
    QVERIFY(!zavel_ox952::BindLibrary(failure));
    QVERIFY(!zavel_ox952::IsBound());
    // Standard error keeps its one line.
    std::string error;
    QVERIFY(!zavel_ox952::BindLibrary(error));
    QCOMPARE(error, failure.Error);
    QVERIFY(QString::fromStdString(error).startsWith("cannot bind the card library "));

    auto window = ShownWindow();
    const TShownBox box = ShowAndDismiss(*window, LibraryFailureText(failure));

    QCOMPARE(box.Count, 1);
    QCOMPARE(box.Owner, window.get());
    QVERIFY(box.Modal);
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(box.Title, QString("VLM-3307Q - UART config"));
    if (reason.isEmpty()) {
        QVERIFY(!failure.SystemText.empty());
        reason = "Systém hlásí: " + QString::fromStdString(failure.SystemText) + ".";
    }
    QCOMPARE(box.Text, "Knihovnu karty " + LibraryName + " se nepodařilo načíst.\n\n" +
                           "Hledána ve složce programu (" + QCoreApplication::applicationDirPath() +
                           "), potom tam, kde hledá systém (LD_LIBRARY_PATH, RUNPATH programu, "
                           "/etc/ld.so.cache, /lib a /usr/lib).\n\n" +
                           reason);

    // As the window has always opened without a library: the library error, no card, the
    // routing lists at their defaults; and so it stays, as each card button finds no card.
    const TWindowState withoutLibrary{"Chyba knihovny Zavel_OX952", {3, 4, 1, 2, 0, 0}, 0};
    QCOMPARE(StateOf(*window).Status, QString("Chyba knihovny Zavel_OX952"));
    QCOMPARE(StateOf(*window), withoutLibrary);
    for (const char *button : {"Button1", "Button2", "Button4", "Button5", "Button6"}) {
        window->findChild<QPushButton *>(button)->click();
        QVERIFY2(StateOf(*window) == withoutLibrary, button);
    }
    QCOMPARE(Trace(), TLines{});
    window->findChild<QPushButton *>("Button3")->click();
    QVERIFY(!window->isVisible());
}

QTEST_MAIN(TestLibraryFailure)
#include "tst_library_failure.moc"
