#pragma once

// The main window in Qt Widgets: the controls of Unit1.ui, laid out and worded as Form1Layout
// has them, over the toolkit-free TForm1.

#include "Unit1.h"

#include <QWidget>

#include <array>

class QComboBox;
class QLabel;

namespace Ui {
class TForm1;
}

class TForm1Window : public QWidget, private TForm1Controls
{
    Q_OBJECT

public:
    explicit TForm1Window(QWidget *parent = nullptr);
    ~TForm1Window() override;

    TForm1 &Form() { return form; }

    // Tells the user, in a modal box owned by this window, why the card library did not bind;
    // returns once the box is closed.
    void ShowLibraryFailure(const std::string &text);
    // The same for a card library that a handler's call ended (TFormOutcome::CallFailure), if one
    // did.
    void ShowCallFailure(const TFormOutcome &outcome);
    // Shows the warning a handler's outcome carries, if any, in a modal box.
    void ShowWarning(const TFormOutcome &outcome);
    // Both boxes an outcome may call for: the library's end, then the warning.
    void ShowOutcome(const TFormOutcome &outcome);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int RoutingPosition(int slot) const override;
    void SetRoutingPosition(int slot, int position) override;
    void ClearCards() override;
    void AppendCard(const std::string &text) override;
    void SelectCard(int position) override;
    int SelectedCard() const override;
    void SetStatusText(const std::string &text) override;
    void CloseWindow() override;
    void KeepAlive(bool show) override;

    void FillRoutingLists();
    void FitLabelsToText();
    void FitListToText(QComboBox *list);
    void FitCardPopupToEntries();
    void CenterOnScreen();

    Ui::TForm1 *ui;
    std::array<QComboBox *, 6> routingLists{};
    QLabel *statusPanel = nullptr;
    TForm1 form;
    TFormOutcome created;      // discovery's, told once the window is first shown
    bool placed = false;       // centred when first shown
    bool frameCentred = false; // and again once the frame is known
    bool closePending = false; // asked to close while a handler ran
};
