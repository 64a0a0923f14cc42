/*
 * Lets a test work the main window as a user would, finding its widgets by object name. The
 * constructor returns only once the window is exposed. A missing list or button ends the whole
 * test run through qFatal, as a null pointer would only crash later.
 */
#include "WindowDriver.h"

#include "Routing.h"

#include <QLabel>
#include <QTest>

TWindowDriver::TWindowDriver() : form(std::make_unique<TForm1>())
{
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qFatal("the main window was not shown");
}

TWindowDriver::~TWindowDriver() = default;

QComboBox *TWindowDriver::List(const char *name) const
{
    auto *list = form->findChild<QComboBox *>(name);
    if (!list)
        qFatal("no list %s", name);
    return list;
}

QPushButton *TWindowDriver::Button(const char *name) const
{
    auto *button = form->findChild<QPushButton *>(name);
    if (!button)
        qFatal("no button %s", name);
    return button;
}

void TWindowDriver::Click(const char *button)
{
    QTest::mouseClick(Button(button), Qt::LeftButton);
}

QString TWindowDriver::Status() const
{
    return form->findChild<QLabel *>("StatusPanel")->text();
}

QList<int> TWindowDriver::Routing() const
{
    QList<int> positions;
    for (const TRoutingSlot &slot : RoutingSlots)
        positions << List(slot.List)->currentIndex();
    return positions;
}

void TWindowDriver::SetRouting(const QList<int> &positions)
{
    // Position i belongs to RoutingSlots[i], the order Routing returns, so its result can be
    // passed back. `positions` needs an entry for each slot.
    for (size_t slot = 0; slot < RoutingSlots.size(); ++slot)
        List(RoutingSlots[slot].List)->setCurrentIndex(positions.at(static_cast<int>(slot)));
}
