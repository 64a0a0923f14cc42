// What the card host of the other bitness costs at start-up on 64-bit Windows with a 32-bit card
// library: the 64-bit package's program, which starts the 32-bit host, and the 32-bit package's
// program, which starts the same host as its own, in turn, RUNS times each after one start of
// each that warms the system's caches. Prints the medians and the first's over the second's;
// fails when a start fails. Neither start holds the other, so no ratio is wrong in itself: under
// emulation the 64-bit program runs natively and the 32-bit one does not.
//
//   host_timing command RUNS PROGRAM64 PROGRAM32 ARGUMENT...
// times the command line from CreateProcess to its end, its output thrown away, with the same
// arguments for both.
//   host_timing window RUNS PROGRAM64 PROGRAM32
// times the window's program from CreateProcess until its window (found by the caption) is shown;
// it is then closed and waited for, untimed.

#include "Clock.h"
#include "Layout.h"
#include "Median.h"
#include "ProcessStart.h"
#include "Utf16.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Milliseconds from CreateProcess to the end (command) or to the window shown (window), or a
// negative number when the program could not be started, failed or showed no window.
double TimeOne(const std::string &program, const std::vector<std::string> &arguments, bool window)
{
    if (!window) {
        const TTimedRun run = RunToEnd(program, arguments);
        return run.Succeeded ? run.WallMs : -1;
    }
    const TProcessStart started = StartProcess(program, arguments, true);
    const PROCESS_INFORMATION &process = started.Process;
    if (!process.hProcess)
        return -1;
    double took = -1;
    // Each look is a call into the Wine server, which the starting program needs too: a look
    // every 5 ms keeps the probe's own share small beside a start of hundreds.
    HWND shown = nullptr;
    while (!shown && NowMs() - started.AtMs < 120000 &&
           WaitForSingleObject(process.hProcess, 5) == WAIT_TIMEOUT) {
        HWND found = FindWindowW(nullptr, Widen(Form1Layout.Caption).c_str());
        if (found && IsWindowVisible(found))
            shown = found;
    }
    if (shown) {
        took = NowMs() - started.AtMs;
        PostMessageW(shown, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return took;
}

std::string Name(const std::string &program)
{
    return program.substr(program.find_last_of("\\/") + 1);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool window = mode == "window";
    if (!(window && argc == 5) && !(mode == "command" && argc >= 5)) {
        std::fprintf(stderr, "usage: host_timing command RUNS PROGRAM64 PROGRAM32 ARGUMENT...\n"
                             "       host_timing window RUNS PROGRAM64 PROGRAM32\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[2]));
    const std::string program64 = argv[3];
    const std::string program32 = argv[4];
    const std::vector<std::string> arguments(argv + 5, argv + argc);
    std::string what = Name(program64);
    for (const std::string &argument : arguments)
        what += " " + argument;

    std::vector<double> times64;
    std::vector<double> times32;
    for (int run = -1; run < runs; ++run) {
        const double one = TimeOne(program64, arguments, window);
        const double other = TimeOne(program32, arguments, window);
        if (one < 0 || other < 0) {
            std::fprintf(stderr, "%s did not %s\n", (one < 0 ? program64 : program32).c_str(),
                         window ? "show its window" : "end with exit status 0");
            return 1;
        }
        if (run >= 0) {
            times64.push_back(one);
            times32.push_back(other);
        }
    }
    std::printf("%s, %s, median of %d: the 64-bit program through the 32-bit host %.1f ms, the "
                "32-bit program %.1f ms, ratio %.3f\n",
                what.c_str(), window ? "start to window shown" : "start to end", runs,
                Median(times64), Median(times32), Median(times64) / Median(times32));
    return 0;
}
