// Each card operation clicked in the Win32 window against the in-process simulated card with
// real waits, timed against the fixed waits it must make: prints docs/performance.md's rows and
// fails if an operation with waits takes longer than the allowed ratio of them.
//   operation_timing RUNS MAX_RATIO

#include "Clock.h"
#include "Form1Window.h"
#include "Median.h"
#include "MessageLoop.h"
#include "SimFixture.h"
#include "wait.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

double MedianMs(int runs, const std::function<void()> &operation)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        fixture::ClearTrace();
        const double start = NowMs();
        operation();
        times.push_back(NowMs() - start);
    }
    return Median(times);
}

struct TOperation
{
    const char *Name;
    const char *Button; // nullptr: discovery
    double FloorMs;     // the fixed waits it makes
};

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 21;
    const double maxRatio = argc > 2 ? std::atof(argv[2]) : 1.05;

    fixture::UseMachine(sim::DefaultMachine());
    platform::SetSleepHook(nullptr); // real waits
    TForm1Window window;
    window.Show();
    DispatchPending(window.Handle());

    const TOperation operations[] = {
        {"Načíst aktuální nastavení", "Button1", 0},
        {"Zapsat aktuální nastavení", "Button2", 0},
        {"Načíst nastavení z EEPROM", "Button4", 10},
        {"Zapsat nastavení do EEPROM", "Button5", 20},
        {"Restart", "Button6", 20},
        {"discovery, 2 cards of the model", nullptr, 20},
        {"one 10 ms wait", "wait", 10},
    };
    bool withinWaits = true;
    for (const TOperation &operation : operations) {
        const double median = MedianMs(runs, [&] {
            if (!operation.Button)
                window.Form().FormCreate();
            else if (operation.Button == std::string("wait"))
                platform::Sleep(10);
            else
                SendMessageW(window.Handle(), WM_COMMAND,
                             MAKEWPARAM(GetDlgCtrlID(window.Control(operation.Button)), BN_CLICKED),
                             reinterpret_cast<LPARAM>(window.Control(operation.Button)));
        });
        if (operation.FloorMs == 0) {
            std::printf("| %s | %.3f ms | no wait | |\n", operation.Name, median);
            continue;
        }
        const double ratio = median / operation.FloorMs;
        std::printf("| %s | %.2f ms | %.0f ms | %.3f |\n", operation.Name, median,
                    operation.FloorMs, ratio);
        withinWaits = withinWaits && ratio <= maxRatio;
    }
    return withinWaits && fixture::CardsLeftUnclean().empty() ? 0 : 1;
}
