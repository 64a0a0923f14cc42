// The tables of cases through the Qt window, on Qt's offscreen platform.

#define DOCTEST_CONFIG_IMPLEMENT
#include "Application.h"
#include "Form1Window.h"
#include "FormDriver.h"
#include "Routing.h"

#include <doctest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

class TQtFormDriver : public TFormDriver
{
public:
    // The window member is already built here. The timer starts before show(), so a box opened
    // while the window is being shown is answered too.
    TQtFormDriver()
    {
        // A box runs a loop of its own, in which this answers it.
        boxWatch.setInterval(5);
        QObject::connect(&boxWatch, &QTimer::timeout, [this] { CloseBoxes(); });
        boxWatch.start();
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the main window was not shown");
    }

    TForm1 &Form() override { return window.Form(); }

    // The click is delivered synchronously: if its handler opens a modal box, this returns only
    // after CloseBoxes has answered it, so Boxes() already holds the text.
    void Click(const std::string &button) override
    {
        QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton);
    }

    // windowHandle() is null until the native window exists; the show() in the constructor has
    // created it.
    void CloseBox() override { window.windowHandle()->close(); }
    bool IsShown() const override { return window.isVisible(); }

    std::vector<std::string> Cards() const override
    {
        std::vector<std::string> texts;
        for (int i = 0; i < CardList()->count(); ++i)
            texts.push_back(CardList()->itemText(i).toStdString());
        return texts;
    }

    int SelectedCard() const override { return CardList()->currentIndex(); }
    void SelectCard(int position) override { CardList()->setCurrentIndex(position); }

    // Positions follow the order of RoutingSlots; a list with nothing selected gives -1.
    std::vector<int> Routing() const override
    {
        std::vector<int> positions;
        for (const TRoutingSlot &slot : RoutingSlots)
            positions.push_back(Find<QComboBox>(slot.List)->currentIndex());
        return positions;
    }

    // Takes positions in the order Routing() returns them. With too few, at() throws after the
    // earlier lists have been set; extra ones are ignored.
    void SetRouting(const std::vector<int> &positions) override
    {
        for (size_t slot = 0; slot < RoutingSlots.size(); ++slot)
            Find<QComboBox>(RoutingSlots[slot].List)->setCurrentIndex(positions.at(slot));
    }

    std::string Status() const override
    {
        return Find<QLabel>("StatusPanel")->text().toStdString();
    }

    std::vector<std::string> Boxes() const override { return boxes; }

private:
    // Runs from the timer, inside the box's own loop. Only visible boxes parented to this window
    // count, and the text is saved before the click ends the box.
    void CloseBoxes()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible() || box->parentWidget() != &window)
                continue;
            boxes.push_back(box->text().toStdString());
            box->button(QMessageBox::Ok)->click();
        }
    }

    // Searches all descendants by object name and type. A miss aborts the run, so callers use the
    // result unchecked.
    template <typename TControl> TControl *Find(const std::string &name) const
    {
        auto *control = window.findChild<TControl *>(QString::fromStdString(name));
        if (!control)
            qFatal("no control %s", name.c_str());
        return control;
    }
    QComboBox *CardList() const { return Find<QComboBox>("ComboBox7"); }

    QTimer boxWatch;
    std::vector<std::string> boxes;
    // Declared last, so destroyed first: the timer and the recorded texts outlive the window.
    TForm1Window window;
};

} // namespace

std::unique_ptr<TFormDriver> OpenForm1()
{
    return std::make_unique<TQtFormDriver>();
}

// QApplication must exist before a test case creates a widget, so the tests run last, and their
// result becomes the exit code.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    InitializeApplication();
    doctest::Context context(argc, argv);
    return context.run();
}
