// A bare Qt window of the program's size, shown and ended as startup_probe shows and ends the
// program's: what starting Qt and showing a window costs here and now, for the program's start
// to be measured against. --report=FILE writes its peak resident memory as startup_probe does,
// with no host.

#include "JointResident.h"
#include "Layout.h"
#include "PeakMemory.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char *argv[])
{
    std::string report;
    for (int index = 1; index < argc; ++index)
        if (std::strncmp(argv[index], "--report=", 9) == 0)
            report = argv[index] + 9;
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(Form1Layout.ClientWidth, Form1Layout.ClientHeight);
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
