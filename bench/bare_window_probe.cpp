// A bare Qt window of the program's size, shown and ended as startup_probe shows and ends the
// program's: what starting Qt and showing a window costs here and now, for the program's start
// to be measured against. --report=FILE writes its peak resident memory as startup_probe does,
// with no host.
//
// With --controls it also holds the program's controls, each of the same kind, place, size and
// text, as plain standard widgets with nothing fitted and no entries in the lists: what the
// controls cost by themselves, so that a ratio against it is what of the start is the program's
// own. The Windows tests measure the Win32 window against the same kind of window.

#include "JointResident.h"
#include "Layout.h"
#include "PeakMemory.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <string>
#include <unistd.h>

namespace {
void AddControls(QWidget &window)
{
    for (const TControlLayout &layout : Form1Controls) {
        QWidget *control = nullptr;
        switch (layout.Kind) {
        case TControlKind::Label:
            control = new QLabel(QString::fromUtf8(layout.Text), &window);
            break;
        case TControlKind::DropDownList:
            control = new QComboBox(&window);
            break;
        case TControlKind::PushButton:
            control = new QPushButton(QString::fromUtf8(layout.Text), &window);
            break;
        case TControlKind::StatusBar:
            control = new QStatusBar(&window);
            break;
        }
        control->setGeometry(layout.Rect.Left, layout.Rect.Top, layout.Rect.Width,
                             layout.Rect.Height);
    }
}
} // namespace

int main(int argc, char *argv[])
{
    std::string report;
    bool controls = false;
    for (int index = 1; index < argc; ++index) {
        if (std::strncmp(argv[index], "--report=", 9) == 0)
            report = argv[index] + 9;
        else if (std::strcmp(argv[index], "--controls") == 0)
            controls = true;
    }
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(Form1Layout.ClientWidth, Form1Layout.ClientHeight);
    if (controls)
        AddControls(window);
    window.show();
    QTimer::singleShot(0, &application, &QApplication::quit);
    const int status = application.exec();
    if (status != 0 || report.empty())
        return status;
    const TJointResident resident = JointResidentKb({getpid()});
    return WritePeaks(report, OwnPeakResidentKb(), 0,
                      resident.Unavailable.empty() ? resident.Kb : -1)
               ? 0
               : 1;
}
