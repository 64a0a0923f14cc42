// Start-up of the program against a bare window of the same size, side by side in one run:
// each is started in turn, timed from CreateProcess until its message loop first waits for input
// with its window (found by caption) shown, then closed. The floor is the bare window's median
// plus the waits the program must make and a bare window does not (discovery's); prints the
// medians and the program's over that floor, and fails above the allowed ratio. A further window,
// if given, is started in the same turns and reported beside, never in the ratio.
// Once each window is shown, the peak working set of its process, and of the card host the
// program started, is read and their medians printed beside the bare window's: reported, never
// checked, as the bare window holds neither the program's work nor the library.
//   startup_probe RUNS MAX_RATIO WAITS_MS PROGRAM CAPTION BARE BARE_CAPTION [OTHER OTHER_CAPTION]

#include "Clock.h"
#include "Median.h"
#include "ProcessList.h"
#include "ProcessStart.h"
#include "Utf16.h"

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Megabytes; 0 when it cannot be read.
double PeakWorkingSetMb(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, &counters, sizeof counters))
        return 0;
    return static_cast<double>(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
}

struct TStart
{
    double Ms = -1; // until the window is visible; negative if it never was
    double PeakMb = 0;
    double HostPeakMb = 0; // 0 when it started no host
};

TStart TimeToWindow(const std::string &program, const std::string &caption)
{
    const TProcessStart started = StartProcess(program, {});
    const PROCESS_INFORMATION &process = started.Process;
    if (!process.hProcess)
        return {};
    // Waiting for the first idle moment of the program's message loop, rather than polling for
    // its window, keeps the probe from slowing the start it measures: every poll of the window
    // list is a call into the Wine server the starting program is busy with.
    double shown = -1;
    if (WaitForInputIdle(process.hProcess, 20000) == 0)
        shown = NowMs() - started.AtMs;
    HWND window = FindWindowW(nullptr, Widen(caption).c_str());
    if (!window || !IsWindowVisible(window))
        shown = -1;
    // Read while both still run: a process that has ended has no figures left under Wine. The
    // card host is the process's child by the hosts' file name.
    TStart result{shown, PeakWorkingSetMb(process.hProcess), 0};
    if (const DWORD hostId = ChildNamed(process.dwProcessId, "vlm3307q-card-host")) {
        if (HANDLE host =
                OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, hostId)) {
            result.HostPeakMb = PeakWorkingSetMb(host);
            CloseHandle(host);
        }
    }
    if (window)
        PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 8 && argc != 10) {
        std::fprintf(stderr, "usage: startup_probe RUNS MAX_RATIO WAITS_MS PROGRAM CAPTION BARE "
                             "CAPTION [OTHER CAPTION]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const double maxRatio = std::atof(argv[2]);
    const double waits = std::atof(argv[3]);
    const bool other = argc == 10;
    std::vector<double> program;
    std::vector<double> bare;
    std::vector<double> others;
    std::vector<double> programMb;
    std::vector<double> hostMb;
    std::vector<double> sumMb;
    std::vector<double> bareMb;
    int withoutHost = 0;
    TimeToWindow(argv[6], argv[7]); // the first start of all warms Wine's caches
    if (other)
        TimeToWindow(argv[8], argv[9]);
    for (int run = 0; run < runs; ++run) {
        const TStart start = TimeToWindow(argv[4], argv[5]);
        const TStart bareStart = TimeToWindow(argv[6], argv[7]);
        program.push_back(start.Ms);
        bare.push_back(bareStart.Ms);
        if (other)
            others.push_back(TimeToWindow(argv[8], argv[9]).Ms);
        if (program.back() < 0 || bare.back() < 0 || (other && others.back() < 0)) {
            std::fprintf(stderr, "a window did not appear\n");
            return 1;
        }
        programMb.push_back(start.PeakMb);
        hostMb.push_back(start.HostPeakMb);
        sumMb.push_back(start.PeakMb + start.HostPeakMb);
        bareMb.push_back(bareStart.PeakMb);
        if (start.HostPeakMb == 0)
            ++withoutHost;
    }
    const double floor = Median(bare) + waits;
    const double ratio = Median(program) / floor;
    std::printf("start-up to the first idle message loop, median of %d: program %.1f ms, %s %.1f "
                "ms + %.0f ms of waits, ratio %.3f (at most %.2f)\n",
                runs, Median(program), argv[7], Median(bare), waits, ratio, maxRatio);
    if (other)
        std::printf("beside it: %s %.1f ms; the program over it + %.0f ms of waits: ratio %.3f\n",
                    argv[9], Median(others), waits, Median(program) / (Median(others) + waits));
    // The sum of the two peaks bounds their joint peak from above: the two need not peak at the
    // same moment, and pages both map from the same files are counted in each.
    std::printf(
        "peak working set once shown, median of %d: program %.1f MB, its card host %.1f MB, "
        "sum %.1f MB (an upper bound of their joint peak); %s %.1f MB\n",
        runs, Median(programMb), Median(hostMb), Median(sumMb), argv[7], Median(bareMb));
    if (withoutHost)
        std::printf("no card host of the program's was found in %d of %d starts\n", withoutHost,
                    runs);
    return ratio <= maxRatio ? 0 : 1;
}
