// A bare Qt window of the program's size, shown and ended as startup_probe shows and ends the
// program's: what starting Qt and showing a window costs here and now, for the program's start
// to be measured against.

#include "Layout.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(Form1Layout.ClientWidth, Form1Layout.ClientHeight);
    window.show();
    QTimer::singleShot(0, &application, &QApplication::quit);
    return application.exec();
}
