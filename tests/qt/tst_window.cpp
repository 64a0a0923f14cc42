// The Qt window as laid out: controls against the layout table, fonts, keyboard, accessibility,
// placement and the card list's popup.

#include "Application.h"
#include "Form1Window.h"
#include "Layout.h"
#include "ShownWindow.h"
#include "SimFixture.h"
#include "WindowPlacement.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace fixture;

namespace {

QString Status(const TForm1Window &window)
{
    return window.findChild<QLabel *>("StatusPanel")->text();
}

QList<int> Routing(const TForm1Window &window)
{
    QList<int> positions;
    for (const TRoutingSlot &slot : RoutingSlots)
        positions << window.findChild<QComboBox *>(slot.List)->currentIndex();
    return positions;
}

} // namespace

Q_DECLARE_METATYPE(TControlKind)

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InitializeApplication(); }
    void init() { UseMachine(sim::DefaultMachine()); }
    void cleanup() { QCOMPARE(CardsLeftUnclean(), std::string()); }

    void captionAndTitle();
    void windowFrame();
    void controls_data();
    void controls();
    void routingLists();
    void tabOrder();
    void fontFitsEveryText();
    void statusSpansTheBar();
    void statusCutAtTheBarIsWholeInItsTip();
    void listsAreLabelledForAssistiveTechnology();
    void keyboardOnlyWorkflow();
    void keyboardChoiceThenWrite();
    void frameCentredOnTheScreen_data();
    void frameCentredOnTheScreen();
    void cardPopupShowsWholeEntries();
};

void TestWindow::captionAndTitle()
{
    auto window = ShownWindow();
    QCOMPARE(window->objectName(), QString(Form1Layout.Name));
    QCOMPARE(window->windowTitle(), QString(" VLM-3307Q  -  UART config  (v.1.02)"));
    QCOMPARE(window->windowTitle(), QString(Form1Layout.Caption));
    QCOMPARE(QApplication::applicationName(), QString("VLM-3307Q - UART config"));
}

void TestWindow::windowFrame()
{
    auto window = ShownWindow();
    const QSize client(Form1Layout.ClientWidth, Form1Layout.ClientHeight);
    QCOMPARE(window->size(), client);
    QCOMPARE(window->minimumSize(), client);
    QCOMPARE(window->maximumSize(), client);

    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
}

void TestWindow::controls_data()
{
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < Form1Controls.size(); ++i)
        QTest::newRow(Form1Controls[i].Name) << int(i);
}

// Each control stands where the layout table puts it, with its kind and text.
void TestWindow::controls()
{
    QFETCH(int, index);
    const TControlLayout &layout = Form1Controls[size_t(index)];
    const QRect rect(layout.Rect.Left, layout.Rect.Top, layout.Rect.Width, layout.Rect.Height);
    // With no card found, every list keeps the choice it was created with.
    UseMachine(sim::TMachine{});
    auto window = ShownWindow();
    QWidget *control = window->findChild<QWidget *>(layout.Name);
    QVERIFY2(control, layout.Name);

    switch (layout.Kind) {
    case TControlKind::Label: {
        auto *label = qobject_cast<QLabel *>(control);
        QVERIFY(label);
        QCOMPARE(label->text(), QString(layout.Text));
        // Labels size themselves to their text; where they stand is fixed.
        QCOMPARE(label->pos(), rect.topLeft());
        QCOMPARE(label->height(), rect.height());
        QCOMPARE(label->width(), label->sizeHint().width());
        QCOMPARE(label->buddy(), window->findChild<QWidget *>(layout.Buddy));
        return;
    }
    case TControlKind::DropDownList: {
        auto *list = qobject_cast<QComboBox *>(control);
        QVERIFY(list);
        QVERIFY(!list->isEditable());
        QCOMPARE(list->currentIndex(), DefaultPosition(layout));
        break;
    }
    case TControlKind::PushButton:
        QVERIFY(qobject_cast<QPushButton *>(control));
        QCOMPARE(qobject_cast<QPushButton *>(control)->text(), QString(layout.Text));
        break;
    case TControlKind::StatusBar:
        QVERIFY(qobject_cast<QStatusBar *>(control));
        QCOMPARE(control->focusPolicy(), Qt::NoFocus);
        break;
    }
    QCOMPARE(control->geometry(), rect);
}

void TestWindow::routingLists()
{
    const QStringList choices{"nepřipojeno", "konektor K1 (karta VLM-3307Q - RS-485)",
                              "konektor K2 (karta VLM-3307Q - RS-485)",
                              "konektor K1 (rozšíření RS-232/422/485)",
                              "konektor K2 (rozšíření RS-232/422/485)"};
    auto window = ShownWindow();
    for (const TRoutingSlot &slot : RoutingSlots) {
        auto *list = window->findChild<QComboBox *>(slot.List);
        QStringList entries;
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        QCOMPARE(entries, choices);

        // Each UART's label stands beside its list, 8 pixels below its top, and names it.
        auto *label =
            qobject_cast<QLabel *>(list->parentWidget()->childAt(QPoint(20, list->y() + 8 + 6)));
        QVERIFY2(label, slot.List);
        QCOMPARE(label->text(), QString(slot.Label));
    }
    QCOMPARE(window->findChild<QComboBox *>("ComboBox7")->count(), 2);
}

// Tab visits the controls in their tab places, from "Konec" round to it again.
void TestWindow::tabOrder()
{
    auto window = ShownWindow();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    std::map<int, QString> byPlace;
    for (const TControlLayout &control : Form1Controls)
        if (control.TabPlace != NoTabPlace)
            byPlace[control.TabPlace] = control.Name;
    QStringList expected;
    for (const auto &[place, name] : byPlace)
        expected << name;
    expected << expected.first();

    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, expected);
}

// Every text fits its control at the laid-out size, with the fonts the set-up installs.
void TestWindow::fontFitsEveryText()
{
    auto window = ShownWindow();
    QCOMPARE(window->font().pointSize(), Form1Layout.FontPoints);
    QCOMPARE(window->font().family(), QString(Form1Layout.FontFace));
    const QString used = QFontInfo(window->font()).family();
    QVERIFY2(
        QStringList({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "Arimo", "Arial"})
            .contains(used),
        qPrintable("fell back to " + used));

    for (QLabel *label : window->findChildren<QLabel *>()) {
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        QVERIFY2(needed <= label->contentsRect().width(), qPrintable(label->text()));
        QVERIFY2(label->fontMetrics().height() <= label->height() + 2, qPrintable(label->text()));
    }
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const int needed = button->fontMetrics().horizontalAdvance(button->text());
        QVERIFY2(needed <= contents.width(), qPrintable(button->text()));
    }
    for (QComboBox *list : window->findChildren<QComboBox *>()) {
        if (list->objectName() == "ComboBox7")
            continue; // card entries are as long as the card's numbers; its popup shows them
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = false;
        const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, list);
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
    auto window = ShownWindow();
    const QString message = "Chyba - nelze přiřadit stejný konektor na více UART";
    window->Form().SetStatus(message.toStdString());
    QCOMPARE(Status(*window), message);

    auto *bar = window->findChild<QStatusBar *>("StatusBar1");
    auto *panel = window->findChild<QLabel *>("StatusPanel");
    QCOMPARE(bar->findChildren<QLabel *>().size(), 1);
    QVERIFY2(panel->width() >= bar->width() - 12, "the panel does not span the status bar");
    QVERIFY(panel->fontMetrics().horizontalAdvance(message) <= panel->contentsRect().width());
}

// The longest status a write can end with is wider than the bar: hovering shows it whole. A status
// that fits has no tip.
void TestWindow::statusCutAtTheBarIsWholeInItsTip()
{
    auto window = ShownWindow();
    auto *panel = window->findChild<QLabel *>("StatusPanel");
    const auto hover = [panel] {
        QHelpEvent event(QEvent::ToolTip, panel->rect().center(),
                         panel->mapToGlobal(panel->rect().center()));
        QApplication::sendEvent(panel, &event);
    };

    const QString cut =
        "Karta nastavení nepřijala, vráceno předchozí nastavení; jinak než zvoleno: "
        "UART1, UART2, EUART1, EUART2, EUART3, EUART4";
    window->Form().SetStatus(cut.toStdString());
    QVERIFY(panel->fontMetrics().horizontalAdvance(cut) > panel->contentsRect().width());
    hover();
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), cut);

    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    window->Form().SetStatus("Aktuální nastavení zapsáno");
    hover();
    QTest::qWait(100);
    QVERIFY(!QToolTip::isVisible());
}

// Screen readers announce each list with its label, and each button with its text.
void TestWindow::listsAreLabelledForAssistiveTechnology()
{
    auto window = ShownWindow();
    for (const TControlLayout &control : Form1Controls) {
        if (control.Kind != TControlKind::Label)
            continue;
        QAccessibleInterface *listInterface =
            QAccessible::queryAccessibleInterface(window->findChild<QComboBox *>(control.Buddy));
        QVERIFY(listInterface);
        QStringList labels;
        for (const auto &relation : listInterface->relations(QAccessible::Label))
            labels << relation.first->object()->objectName();
        QCOMPARE(labels, QStringList{control.Name});
    }
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        QAccessibleInterface *buttonInterface = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(buttonInterface->text(QAccessible::Name), button->text());
    }
}

// Read, change a list and write, with keys alone, starting where the window puts the focus.
void TestWindow::keyboardOnlyWorkflow()
{
    auto window = ShownWindow();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };

    QCOMPARE(QApplication::focusWidget()->objectName(), QString("Button3"));
    press(Qt::Key_Tab); // Načíst aktuální nastavení
    press(Qt::Key_Space);
    QCOMPARE(Status(*window), QString("Aktuální nastavení načteno"));
    QCOMPARE(Routing(*window), QList<int>({3, 4, 0, 0, 1, 2}));

    press(Qt::Key_Tab); // COM PC UART1
    press(Qt::Key_Home);
    for (int i = 0; i < 6; ++i) // past the other five lists to "Zapsat aktuální nastavení"
        press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("Button2"));
    press(Qt::Key_Space);

    QCOMPARE(Status(*window), QString("Aktuální nastavení zapsáno"));
    QCOMPARE(Card(1).Routing, (std::array<uint8_t, 6>{0, 2, 0, 0, 3, 4}));
}

// A choice made with the arrow keys is what gets checked and written.
void TestWindow::keyboardChoiceThenWrite()
{
    sim::TCard card = sim::MakeCard(0x0401, 1, 1, "SN");
    UseMachine(MachineWith({card}));
    auto window = ShownWindow();
    auto *euart3 = window->findChild<QComboBox *>("ComboBox5");
    euart3->setFocus();
    for (int step = 0; step < 4; ++step)
        QTest::keyClick(euart3, Qt::Key_Down);
    // K2 on the extension, which COM PC UART2 has by default.
    QCOMPARE(euart3->currentIndex(), 4);
    window->findChild<QPushButton *>("Button2")->click();
    QCOMPARE(Status(*window), QString("Chyba - nelze přiřadit stejný konektor na více UART"));

    window->findChild<QComboBox *>("ComboBox2")->setCurrentIndex(0);
    window->findChild<QPushButton *>("Button2")->click();

    QCOMPARE(Card(0).Routing, (std::array<uint8_t, 6>{1, 0, 3, 4, 2, 0}));
    QCOMPARE(Status(*window), QString("Aktuální nastavení zapsáno"));
}

void TestWindow::frameCentredOnTheScreen_data()
{
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("no frame") << QMargins() << QRect(0, 0, 1024, 768) << QPoint(331, 199);
    // A 23-pixel title bar and 4-pixel borders: the frame, not the client area, is centred.
    QTest::newRow("title bar") << QMargins(4, 23, 4, 4) << QRect(0, 0, 1024, 768)
                               << QPoint(327, 185);
    QTest::newRow("work area below a panel")
        << QMargins(4, 23, 4, 4) << QRect(0, 32, 1280, 992) << QPoint(455, 329);
}

// The placement itself, with and without a window manager's frame; then the live window, whose
// frame under the offscreen platform (as under a bare X server) is its client area.
void TestWindow::frameCentredOnTheScreen()
{
    QFETCH(QMargins, frame);
    QFETCH(QRect, area);
    QFETCH(QPoint, topLeft);
    const QSize client(Form1Layout.ClientWidth, Form1Layout.ClientHeight);
    QCOMPARE(CentredFrameTopLeft(client, frame, area), topLeft);

    auto window = ShownWindow();
    const QRect available = window->screen()->availableGeometry();
    const QPoint offset = window->frameGeometry().center() - available.center();
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1, "the frame is not centred");
}

// Long card entries (a bus or slot of 4294967295, a long serial) show whole in the popup while
// the closed list keeps its laid-out width.
void TestWindow::cardPopupShowsWholeEntries()
{
    UseMachine(MachineWith({sim::MakeCard(0x0401, 4294967295u, 4294967295u, "WWWWWWWWWWWWWWWW"),
                            sim::MakeCard(0x0401, 1, 2, "S")}));
    auto window = ShownWindow();
    auto *cards = window->findChild<QComboBox *>("ComboBox7");
    QCOMPARE(cards->width(), 329);

    cards->showPopup();
    QAbstractItemView *popup = cards->view();
    QVERIFY(QTest::qWaitForWindowExposed(popup->window()));
    const QString longest = cards->itemText(0);
    QVERIFY(longest.contains("BUS=4294967295, SLOT=4294967295"));
    const int needed = popup->fontMetrics().horizontalAdvance(longest);
    const QRect shown = popup->visualRect(popup->model()->index(0, 0));
    QVERIFY2(needed <= shown.width() && shown.right() <= popup->viewport()->width(),
             qPrintable(QString("the entry needs %1 pixels, the popup shows %2")
                            .arg(needed)
                            .arg(qMin(shown.width(), popup->viewport()->width()))));
    cards->hidePopup();
    QCOMPARE(cards->width(), 329);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
