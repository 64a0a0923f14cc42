// The main window as laid out: controls, texts, geometry, tab order, fonts, closing.

#include "Application.h"
#include "Routing.h"
#include "SimFixture.h"
#include "WindowDriver.h"
#include "zavel_ox952.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QWindow>

using namespace fixture;

// Checks the main window by building a fresh TWindowDriver in each test and reading the real
// widgets back through it. Static properties (title, frame, geometry, list entries, tab order,
// fonts, accessibility) are compared with literal tables, while the closing and keyboard tests
// operate the window and then look at the simulated card or its call trace. The simulated machine
// is shared state: init() replaces it before every test function and data row, so a test that
// needs another machine must set it before it creates its window.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once, before the first init(), so the application-wide set-up is done
    // before any window exists.
    void initTestCase() { InitializeApplication(); }
    void init() { UseMachine(sim::DefaultMachine()); }
    // Runs after each data row too, so a card left in a bad state is reported against the row that
    // caused it.
    void cleanup() { VerifyCardsLeftClean(); }

    void captionAndTitle();
    void windowFrame();
    void controls_data();
    void controls();
    void routingLists();
    void defaultsSurviveDiscovery_data();
    void defaultsSurviveDiscovery();
    void tabOrder();
    void fontFitsEveryText();
    void statusSpansTheBar();
    void closing_data();
    void closing();
    void listsAreLabelledForAssistiveTechnology();
    void keyboardOnlyWorkflow();
};

// Both strings are compared exactly, spacing included: the title starts with a space and has
// double spaces round the dash, while the application name has single spaces and no version.
void TestWindow::captionAndTitle()
{
    TWindowDriver window;
    QCOMPARE(window.Form().objectName(), QString("Form1"));
    QCOMPARE(window.Form().windowTitle(), QString(" VLM-3307Q  -  UART config  (v.1.02)"));
    QCOMPARE(QApplication::applicationName(), QString("VLM-3307Q - UART config"));
}

void TestWindow::windowFrame()
{
    TWindowDriver window;
    TForm1 &form = window.Form();
    // Equal minimum, current and maximum sizes are what make the window impossible to resize; the
    // missing maximize button below belongs to the same rule.
    QCOMPARE(form.size(), QSize(363, 371));
    QCOMPARE(form.minimumSize(), QSize(363, 371));
    QCOMPARE(form.maximumSize(), QSize(363, 371));

    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    const QPoint screenCentre = form.screen()->availableGeometry().center();
    // QRect::center() works in whole pixels and rounds, so two rectangles that share a centre can
    // still differ by one pixel on an axis. Hence the tolerance of 1 below.
    const QPoint offset = form.geometry().center() - screenCentre;
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1, "the window is not centred");
}

// One row per control, with its rectangle relative to its parent. The numbers depend on each
// other: the lists and the right-hand buttons of the two upper button rows end at x = 345 (16 +
// 329, 120 + 225, 184 + 161), and the status bar ends at 352 + 19 = 371, the height windowFrame()
// demands. The text column is empty for lists and the status bar, where controls() does not
// compare it.
void TestWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("Label3") << "Label3" << QRect(16, 16, 53, 13) << "Výběr karty";
    QTest::newRow("Label2") << "Label2" << QRect(16, 88, 43, 13) << "EUART1";
    QTest::newRow("Label1") << "Label1" << QRect(16, 112, 43, 13) << "EUART2";
    QTest::newRow("Label9") << "Label9" << QRect(16, 136, 43, 13) << "EUART3";
    QTest::newRow("Label10") << "Label10" << QRect(16, 160, 43, 13) << "EUART4";
    QTest::newRow("Label5") << "Label5" << QRect(16, 184, 80, 13) << "COM PC UART1";
    QTest::newRow("Label4") << "Label4" << QRect(16, 208, 80, 13) << "COM PC UART2";
    QTest::newRow("ComboBox7") << "ComboBox7" << QRect(16, 32, 329, 21) << "";
    QTest::newRow("ComboBox3") << "ComboBox3" << QRect(120, 80, 225, 21) << "";
    QTest::newRow("ComboBox4") << "ComboBox4" << QRect(120, 104, 225, 21) << "";
    QTest::newRow("ComboBox5") << "ComboBox5" << QRect(120, 128, 225, 21) << "";
    QTest::newRow("ComboBox6") << "ComboBox6" << QRect(120, 152, 225, 21) << "";
    QTest::newRow("ComboBox1") << "ComboBox1" << QRect(120, 176, 225, 21) << "";
    QTest::newRow("ComboBox2") << "ComboBox2" << QRect(120, 200, 225, 21) << "";
    QTest::newRow("Button1") << "Button1" << QRect(16, 256, 161, 21) << "Načíst aktuální nastavení";
    QTest::newRow("Button2") << "Button2" << QRect(184, 256, 161, 21)
                             << "Zapsat aktuální nastavení";
    QTest::newRow("Button4") << "Button4" << QRect(16, 288, 161, 21) << "Načíst nastavení z EEPROM";
    QTest::newRow("Button5") << "Button5" << QRect(184, 288, 161, 21)
                             << "Zapsat nastavení do EEPROM";
    QTest::newRow("Button6") << "Button6" << QRect(16, 320, 75, 21) << "Restart";
    QTest::newRow("Button3") << "Button3" << QRect(272, 320, 75, 21) << "Konec";
    QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 352, 363, 19) << "";
}

// Finds the control by object name, then checks it according to its type. For labels only the
// position and height of the table's rectangle count; its width column is not used for them. All
// other controls must match the whole rectangle.
void TestWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    TWindowDriver window;
    QWidget *control = window.Form().findChild<QWidget *>(name);
    // Stops the row here when the name is not found, since the checks below would dereference a
    // null pointer.
    QVERIFY2(control, qPrintable(name));

    if (auto *label = qobject_cast<QLabel *>(control)) {
        QCOMPARE(label->text(), text);
        // Labels size themselves to their text; where they stand is fixed.
        QCOMPARE(label->pos(), geometry.topLeft());
        QCOMPARE(label->height(), geometry.height());
        QCOMPARE(label->width(), label->sizeHint().width());
        // Leaves before the full geometry check, because a label's width follows the font in use
        // and need not equal the table's.
        return;
    }
    QCOMPARE(control->geometry(), geometry);
    if (auto *button = qobject_cast<QPushButton *>(control))
        QCOMPARE(button->text(), text);
    if (auto *list = qobject_cast<QComboBox *>(control))
        QVERIFY(!list->isEditable());
}

// Each routing list must offer the same five entries in the same order, because a selection is
// handled as a position: 0 is "nepřipojeno", 1 and 2 are the card's own connectors, 3 and 4 those
// of the extension.
void TestWindow::routingLists()
{
    const QStringList choices{"nepřipojeno", "konektor K1 (karta VLM-3307Q - RS-485)",
                              "konektor K2 (karta VLM-3307Q - RS-485)",
                              "konektor K1 (rozšíření RS-232/422/485)",
                              "konektor K2 (rozšíření RS-232/422/485)"};
    TWindowDriver window;
    for (const TRoutingSlot &slot : RoutingSlots) {
        QComboBox *list = window.List(slot.List);
        QStringList entries;
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        QCOMPARE(entries, choices);
        QCOMPARE(list->currentIndex(), slot.DefaultPosition);

        // Each UART's label stands beside its list and names it.
        auto *label =
            qobject_cast<QLabel *>(list->parentWidget()->childAt(QPoint(20, list->y() + 8 + 6)));
        // The label was looked up by position, not by name. Labels start at x = 16 and stand 8
        // pixels below the top of their list, and 6 more pixels reach the middle of their 13. For
        // ComboBox3 at y = 80 the point is (20, 94), inside Label2, which covers y = 88 to 100.
        // Moving either control without the other breaks this lookup.
        QVERIFY2(label, slot.List);
        QCOMPARE(label->text(), QString(slot.Label));
        QCOMPARE(label->buddy(), list);
    }
    // The card list has its label above it, not beside it, so the lookup in the loop does not
    // apply and the label is fetched by name.
    QCOMPARE(window.Form().findChild<QLabel *>("Label3")->buddy(), window.CardList());
}

void TestWindow::defaultsSurviveDiscovery_data()
{
    QTest::addColumn<bool>("withCards");
    QTest::newRow("cards found") << true;
    QTest::newRow("no card") << false;
}

void TestWindow::defaultsSurviveDiscovery()
{
    QFETCH(bool, withCards);
    // Replaces the machine set by init(). This has to come before the window is created, as the
    // card list is already expected to be filled right after that.
    UseMachine(withCards ? sim::DefaultMachine() : sim::TMachine{});
    TWindowDriver window;
    QCOMPARE(window.CardList()->count(), withCards ? 2 : 0);
    // COM PC UART1, COM PC UART2, EUART1 to EUART4.
    QCOMPARE(window.Routing(), QList<int>({3, 4, 1, 2, 0, 0}));
}

// Walks the whole focus ring with Tab. The 13 focusable controls give 14 expected names, since the
// last Tab must wrap round to Button3, where the focus started.
void TestWindow::tabOrder()
{
    TWindowDriver window;
    QApplication::setActiveWindow(&window.Form());
    // Until the window is active, focusWidget() may be null, and the lines below dereference it.
    QVERIFY(QTest::qWaitForWindowActive(&window.Form()));

    const QStringList expected{"Button3",   "Button1",   "ComboBox1", "ComboBox2", "ComboBox3",
                               "ComboBox4", "ComboBox5", "ComboBox6", "Button2",   "Button4",
                               "Button5",   "ComboBox7", "Button6",   "Button3"};
    QStringList visited{QApplication::focusWidget()->objectName()};
    // Starts at 1 because the initial focus is already recorded, so 13 Tabs are sent.
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, expected);
}

// Every text fits its control at the laid-out size, with the fonts the set-up installs.
void TestWindow::fontFitsEveryText()
{
    TWindowDriver window;
    TForm1 &form = window.Form();
    QCOMPARE(form.font().pointSize(), 8);
    QCOMPARE(form.font().family(), QString("MS Sans Serif"));
    // font() returns the family that was asked for, even if it is not installed; QFontInfo tells
    // which one was really matched. The width checks below mean something only with one of the
    // listed families.
    const QString used = QFontInfo(form.font()).family();
    QVERIFY2(
        QStringList({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arimo", "Arial"})
            .contains(used),
        qPrintable("fell back to " + used));

    for (QLabel *label : form.findChildren<QLabel *>()) {
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        QVERIFY2(needed <= label->contentsRect().width(), qPrintable(label->text()));
        // Allows the font's line height to exceed the label by 2 pixels, so a label 13 high
        // accepts a font height of up to 15.
        QVERIFY2(label->fontMetrics().height() <= label->height() + 2, qPrintable(label->text()));
    }
    for (QPushButton *button : form.findChildren<QPushButton *>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        // Asks the style for the area left for the text, since frame and margins make it narrower
        // than the button and differ between styles.
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const int needed = button->fontMetrics().horizontalAdvance(button->text());
        QVERIFY2(needed <= contents.width(), qPrintable(button->text()));
    }
    for (QComboBox *list : form.findChildren<QComboBox *>()) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        // initFrom() fills in only what all widgets have in common, so the combo box part of the
        // option is set here to match the lists, which controls() requires to be non-editable.
        option.editable = false;
        const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, list);
        // Measures every entry, not just the selected one, as any of them can end up in the closed
        // list's field.
        for (int i = 0; i < list->count(); ++i) {
            const int needed = list->fontMetrics().horizontalAdvance(list->itemText(i));
            // The style draws the entry 1 pixel inside the field on each side.
            QVERIFY2(needed <= field.width() - 2,
                     qPrintable(QString("%1 needs %2 of %3 pixels in %4")
                                    .arg(list->itemText(i))
                                    .arg(needed)
                                    .arg(field.width() - 2)
                                    .arg(list->objectName())));
        }
    }
}

void TestWindow::statusSpansTheBar()
{
    TWindowDriver window;
    const QString message = "Chyba - nelze přiřadit stejný konektor na více UART";
    window.Form().SetStatus(message);
    QCOMPARE(window.Status(), message);

    auto *bar = window.Form().findChild<QStatusBar *>("StatusBar1");
    auto *panel = window.Form().findChild<QLabel *>("StatusPanel");
    // A second label in the bar would share its width with the panel, so the panel must be the
    // only one.
    QCOMPARE(bar->findChildren<QLabel *>().size(), 1);
    // Leaves 12 pixels for the bar's margins: with the bar 363 wide, the panel must be at least
    // 351.
    QVERIFY2(panel->width() >= bar->width() - 12, "the panel does not span the status bar");
    QVERIFY(panel->fontMetrics().horizontalAdvance(message) <= panel->contentsRect().width());
}

void TestWindow::closing_data()
{
    QTest::addColumn<bool>("viaKonec");
    QTest::newRow("Konec") << true;
    QTest::newRow("close box") << false;
}

// Both ways of closing end in FormClose, which closes a card an operation left open.
void TestWindow::closing()
{
    QFETCH(bool, viaKonec);
    TWindowDriver window;
    QVERIFY(window.Form().isVisible());

    // Sets up what an interrupted operation leaves behind: card 2 open in the library, with the
    // flag and index that FormClose goes by. All three must agree, or the close would be skipped
    // or go to another card. The trace is cleared last, so that the Open made here is not counted
    // among the calls of closing.
    zavel_ox952::OX952_Open(2, 0);
    CardOpen = true;
    OpenCardIndex = 2;
    ClearTrace();

    if (viaKonec)
        window.Click("Button3");
    else
        window.Form().windowHandle()->close();

    QVERIFY(!window.Form().isVisible());
    // The order matters as well as the calls: the pause comes first, then the close of the very
    // card recorded in OpenCardIndex.
    QCOMPARE(Trace(), QStringList({expect::Sleep(1), expect::Close(2)}));
    QVERIFY(!CardOpen);
}

// Screen readers announce each list with its label, and each button with its text.
void TestWindow::listsAreLabelledForAssistiveTechnology()
{
    TWindowDriver window;
    const QList<QPair<QString, QString>> labelled{{"Label3", "ComboBox7"},  {"Label2", "ComboBox3"},
                                                  {"Label1", "ComboBox4"},  {"Label9", "ComboBox5"},
                                                  {"Label10", "ComboBox6"}, {"Label5", "ComboBox1"},
                                                  {"Label4", "ComboBox2"}};
    // Qt derives this relation from the label's buddy. Comparing with a one-element list also
    // rules out a second label claiming the same list.
    for (const auto &[label, list] : labelled) {
        QAccessibleInterface *listInterface =
            QAccessible::queryAccessibleInterface(window.List(qPrintable(list)));
        QVERIFY(listInterface);
        QStringList labels;
        for (const auto &relation : listInterface->relations(QAccessible::Label))
            labels << relation.first->object()->objectName();
        QCOMPARE(labels, QStringList{label});
    }
    for (QPushButton *button : window.Form().findChildren<QPushButton *>()) {
        QAccessibleInterface *buttonInterface = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(buttonInterface->text(QAccessible::Name), button->text());
    }
}

// Read, change a list and write, with keys alone, starting where the window puts the focus.
void TestWindow::keyboardOnlyWorkflow()
{
    TWindowDriver window;
    QApplication::setActiveWindow(&window.Form());
    QVERIFY(QTest::qWaitForWindowActive(&window.Form()));
    // Looks up the focused widget at each key press, so a key after Tab goes to the control that
    // Tab reached.
    auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };

    QCOMPARE(QApplication::focusWidget()->objectName(), QString("Button3"));
    press(Qt::Key_Tab); // Načíst aktuální nastavení
    press(Qt::Key_Space);
    QCOMPARE(window.Status(), QString("Aktuální nastavení načteno"));
    // The positions read from the card differ from the start-up defaults {3, 4, 1, 2, 0, 0}, which
    // shows that the read really filled the lists.
    QCOMPARE(window.Routing(), QList<int>({3, 4, 0, 0, 1, 2}));

    press(Qt::Key_Tab); // COM PC UART1
    // Home selects the first entry, "nepřipojeno", so the first value goes from 3 to 0 and the
    // others stay.
    press(Qt::Key_Home);
    for (int i = 0; i < 6; ++i) // past the other five lists to "Zapsat aktuální nastavení"
        press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("Button2"));
    press(Qt::Key_Space);

    QCOMPARE(window.Status(), QString("Aktuální nastavení zapsáno"));
    // The card stores its own codes, not list positions. The lists now stand at {0, 4, 0, 0, 1, 2}
    // and the card holds {0, 2, 0, 0, 3, 4}: position 4 is written as 2, 1 as 3, 2 as 4, and 0
    // stays 0.
    QCOMPARE(Card(1).Routing, (std::array<uint8_t, 6>{0, 2, 0, 0, 3, 4}));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
