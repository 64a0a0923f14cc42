// Starts as the program does: the card host first, beside it, which binds the simulated library
// while the toolkit and the window start; discovery of the simulated machine through it; the
// window shown. Ends as soon as the window is on screen, ending its host as the program does.
//   startup_probe [--in-process] [--report=FILE]
// --in-process binds the same library in this process instead, as the program did before it had
// a host. --report writes this process's peak resident memory and its host's, in kilobytes, on
// one line (PeakMemory.h), the host's read while it still runs, once the window is shown and
// before the host is ended; and what the two hold together then, each shared page once. The probe
// fails when no host served it or its figure could not be read, as a figure of 0 would be taken for
// a host that costs nothing.

#include "Application.h"
#include "Form1Window.h"
#include "JointResident.h"
#include "PeakMemory.h"
#include "ProcessList.h"
#include "card_host.h"
#include "zavel_ox952.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char *argv[])
{
    bool inProcess = false;
    std::string report;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--in-process") == 0)
            inProcess = true;
        else if (std::strncmp(argv[index], "--report=", 9) == 0)
            report = argv[index] + 9;
    }
    if (!inProcess)
        zavel_ox952::StartCardHost();
    QApplication application(argc, argv);
    InitializeApplication();
    if (inProcess) {
        std::string error;
        if (!zavel_ox952::BindLibrary(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    } else {
        zavel_ox952::TBindFailure failure;
        if (!BindCardLibrary(failure))
            return 1;
    }
    TForm1Window Form1;
    Form1.show();
    QTimer::singleShot(0, &application, &QApplication::quit);
    const int status = application.exec();
    if (status != 0)
        return status;

    long hostKb = 0;
    std::vector<pid_t> processes{getpid()};
    if (!inProcess) {
        const auto host = ChildNamed(static_cast<unsigned long>(getpid()),
                                     zavel_ox952::HostFileName(zavel_ox952::HostBits()));
        if (host > 0) {
            hostKb = PeakResidentKb(static_cast<pid_t>(host));
            processes.push_back(static_cast<pid_t>(host));
        }
        if (hostKb == 0) {
            std::fprintf(stderr, "no card host served the start, or its peak could not be read\n");
            return 1;
        }
    }
    const TJointResident together = JointResidentKb(processes);
    if (!inProcess) {
        // The program ends its host at exit; ended here instead, once its figures are read, the
        // end is in the time all the same.
        zavel_ox952::EndCardHost();
    }
    const long programKb = OwnPeakResidentKb();
    if (report.empty())
        return 0;
    return WritePeaks(report, programKb, hostKb, together.Unavailable.empty() ? together.Kb : -1)
               ? 0
               : 1;
}
