#pragma once

// Opens the real main window and works its controls the way a user does.

#include "Unit1.h"

#include <QComboBox>
#include <QList>
#include <QPushButton>

#include <memory>

class TWindowDriver
{
public:
    // Creates the window (which runs discovery) and shows it.
    TWindowDriver();
    ~TWindowDriver();

    TForm1 &Form() { return *form; }
    QComboBox *List(const char *name) const;
    QPushButton *Button(const char *name) const;
    QComboBox *CardList() const { return List("ComboBox7"); }
    void Click(const char *button);
    QString Status() const;

    // Selected positions of the six routing lists, in slot order (COM PC UART1 first).
    QList<int> Routing() const;
    void SetRouting(const QList<int> &positions);

private:
    std::unique_ptr<TForm1> form;
};
