#include "Form1Window.h"
#include "ui_Unit1.h"

#include "Layout.h"
#include "Routing.h"
#include "WindowPlacement.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {
// A substitute font is condensed at most this far (percent) to fit a routing entry.
constexpr int MinimumListStretch = 90;
} // namespace

TForm1Window::TForm1Window(QWidget *parent)
    : QWidget(parent), ui(new Ui::TForm1), form(static_cast<TForm1Controls &>(*this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size()); // as laid out in the form

    for (size_t slot = 0; slot < RoutingSlots.size(); ++slot)
        routingLists[slot] = findChild<QComboBox *>(RoutingSlots[slot].List);
    FillRoutingLists();

    // The status line's single panel, stretched over the whole bar.
    statusPanel = new QLabel(ui->StatusBar1);
    statusPanel->setObjectName("StatusPanel");
    statusPanel->setMinimumWidth(StatusPanelWidth);
    ui->StatusBar1->addWidget(statusPanel, 1);
    statusPanel->installEventFilter(this);

    FitLabelsToText();
    for (QComboBox *list : routingLists)
        FitListToText(list);

    connect(ui->Button1, &QPushButton::clicked, this, [this] { ShowOutcome(form.Button1Click()); });
    connect(ui->Button2, &QPushButton::clicked, this, [this] { ShowOutcome(form.Button2Click()); });
    connect(ui->Button3, &QPushButton::clicked, this, [this] { form.Button3Click(); });
    connect(ui->Button4, &QPushButton::clicked, this, [this] { ShowOutcome(form.Button4Click()); });
    connect(ui->Button5, &QPushButton::clicked, this, [this] { ShowOutcome(form.Button5Click()); });
    connect(ui->Button6, &QPushButton::clicked, this, [this] { ShowOutcome(form.Button6Click()); });

    created = form.FormCreate();
    // A discovery that took long showed the window already: its outcome is told now.
    if (isVisible())
        QTimer::singleShot(0, this, [this] { ShowOutcome(std::exchange(created, {})); });

    ui->Button3->setFocus();
    CenterOnScreen();
}

TForm1Window::~TForm1Window()
{
    delete ui;
}

void TForm1Window::ShowLibraryFailure(const std::string &text)
{
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(Form1Layout.ApplicationTitle),
                    QString::fromUtf8(text.c_str()), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TForm1Window::ShowCallFailure(const TFormOutcome &outcome)
{
    if (outcome.CallFailure)
        ShowLibraryFailure(outcome.CallFailure->Text);
}

void TForm1Window::ShowWarning(const TFormOutcome &outcome)
{
    if (outcome.Warning.empty())
        return;
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(Form1Layout.ApplicationTitle),
                    QString::fromUtf8(outcome.Warning.c_str()), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TForm1Window::ShowOutcome(const TFormOutcome &outcome)
{
    ShowCallFailure(outcome);
    ShowWarning(outcome);
    if (std::exchange(closePending, false))
        close();
}

void TForm1Window::closeEvent(QCloseEvent *event)
{
    // Not in the middle of a handler: the close comes once it has ended.
    if (form.Busy()) {
        closePending = true;
        event->ignore();
        return;
    }
    form.FormClose();
    event->accept();
}

void TForm1Window::KeepAlive(bool show)
{
    if (show && !isVisible())
        this->show();
    // The user's clicks and keys wait until the handler has ended.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The window manager gives the window its frame only once it is shown; centre the frame then.
void TForm1Window::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!placed) {
        placed = true;
        CenterOnScreen();
        // Once the window is on screen, so that the box has its owner to stand over.
        if (created.CallFailure || !created.Warning.empty() || closePending)
            QTimer::singleShot(0, this, [this] { ShowOutcome(std::exchange(created, {})); });
    }
}

bool TForm1Window::event(QEvent *event)
{
    // A frame that arrives after the window was shown moves it off centre; place it once more.
    if (event->type() == QEvent::Move && !frameCentred && frameGeometry().size() != size()) {
        frameCentred = true;
        CenterOnScreen();
    }
    return QWidget::event(event);
}

// A status longer than the bar is cut at its edge; as a Windows status bar does, the panel then
// shows the whole text as its tip, and no tip where nothing is cut.
bool TForm1Window::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == statusPanel && event->type() == QEvent::ToolTip &&
        statusPanel->fontMetrics().horizontalAdvance(statusPanel->text()) <=
            statusPanel->contentsRect().width()) {
        QToolTip::hideText();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1Window::CenterOnScreen()
{
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    move(CentredFrameTopLeft(size(), frame, screen()->availableGeometry()));
}

int TForm1Window::RoutingPosition(int slot) const
{
    return routingLists.at(static_cast<size_t>(slot))->currentIndex();
}

void TForm1Window::SetRoutingPosition(int slot, int position)
{
    routingLists.at(static_cast<size_t>(slot))->setCurrentIndex(position);
}

void TForm1Window::ClearCards()
{
    ui->ComboBox7->clear();
}

void TForm1Window::AppendCard(const std::string &text)
{
    ui->ComboBox7->addItem(QString::fromStdString(text));
    FitCardPopupToEntries();
}

void TForm1Window::SelectCard(int position)
{
    ui->ComboBox7->setCurrentIndex(position);
}

int TForm1Window::SelectedCard() const
{
    return ui->ComboBox7->currentIndex();
}

void TForm1Window::SetStatusText(const std::string &text)
{
    statusPanel->setText(QString::fromStdString(text));
    statusPanel->setToolTip(statusPanel->text());
}

void TForm1Window::CloseWindow()
{
    close();
}

void TForm1Window::FillRoutingLists()
{
    for (size_t slot = 0; slot < RoutingSlots.size(); ++slot) {
        for (const char *choice : RoutingChoices)
            routingLists[slot]->addItem(QString::fromUtf8(choice));
        routingLists[slot]->setCurrentIndex(RoutingSlots[slot].DefaultPosition);
    }
}

// Labels take the width of their text, as auto-sized labels do.
void TForm1Window::FitLabelsToText()
{
    for (QLabel *label : findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        label->resize(label->sizeHint().width(), label->height());
}

// Where the form's own font is missing, a substitute may run a little wider: condense the list's
// font just enough that its longest entry shows in full.
void TForm1Window::FitListToText(QComboBox *list)
{
    QStyleOptionComboBox option;
    option.initFrom(list);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    const int available = field.width() - 2; // the style draws the text 1 pixel inside the field
    auto longest = [list] {
        int widest = 0;
        for (int i = 0; i < list->count(); ++i)
            widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->itemText(i)));
        return widest;
    };
    QFont font = list->font();
    for (int stretch = 99; longest() > available && stretch >= MinimumListStretch; --stretch) {
        font.setStretch(stretch);
        list->setFont(font);
    }
}

// The closed card list keeps its laid-out width; its popup widens to show every entry whole,
// bus and slot numbers included.
void TForm1Window::FitCardPopupToEntries()
{
    QAbstractItemView *popup = ui->ComboBox7->view();
    popup->setTextElideMode(Qt::ElideNone);
    int widest = 0;
    for (int i = 0; i < ui->ComboBox7->count(); ++i)
        widest = std::max(widest, popup->sizeHintForIndex(popup->model()->index(i, 0)).width());
    const int chrome =
        2 * popup->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, popup) +
        popup->verticalScrollBar()->sizeHint().width();
    popup->setMinimumWidth(std::max(ui->ComboBox7->width(), widest + chrome));
}
