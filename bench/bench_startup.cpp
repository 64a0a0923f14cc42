// The whole program start as its own process (starting its card host, binding the simulated
// library in it, discovery of its two cards, showing the window, ending with its host), against
// its floor: a bare Qt window of the same size with the same controls shown the same way (as
// under Wine, tests/win32/startup_probe.cpp), plus the fixed waits of discovery, which no load
// lengthens or shortens. On a shared machine an absolute start-up time drifts from run to run;
// the two are run alternately, so both meet the same load, and their ratio drifts far less than
// the time. The same start with the library bound in-process is measured against the same floor,
// and against the start through the host, which is what the host costs the window's start.

#include "AlternatePairs.h"
#include "Median.h"
#include "ScratchFolder.h"
#include "card_model.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The probe starts on the default simulated machine: one 10 ms wait for each card of the model.
double StartupWaitsMs()
{
    double waits = 0;
    for (const sim::TCard &card : sim::DefaultMachine().Cards)
        if (card.DeviceId == sim::ModelDeviceId)
            waits += 10;
    return waits;
}

// What a probe reported of its peaks.
struct TPeaks
{
    double ProgramMb = 0;
    double HostMb = 0;
    double JointMb = -1; // what the program and its host held together; -1 where unreadable
};

// One start of a probe that reports its peaks (startup_probe, bare_window_probe). A start that
// reported none has failed, whatever its status.
TTimedRun RunReporting(const char *probe, std::vector<std::string> arguments,
                       std::vector<TPeaks> &peaks)
{
    const std::string report = ScratchFolder() + "/startup.peaks";
    std::remove(report.c_str());
    arguments.push_back("--report=" + report);
    TTimedRun run = RunToEnd(probe, arguments, true);
    long programKb = 0;
    long hostKb = 0;
    long jointKb = -1;
    std::FILE *file = std::fopen(report.c_str(), "r");
    const bool read = file && std::fscanf(file, "%ld %ld %ld", &programKb, &hostKb, &jointKb) == 3;
    if (file)
        std::fclose(file);
    if (!read || programKb <= 0)
        run.Succeeded = false;
    if (run.Succeeded)
        peaks.push_back({double(programKb) / 1024.0, double(hostKb) / 1024.0,
                         jointKb < 0 ? -1.0 : double(jointKb) / 1024.0});
    return run;
}

// The program's start, through the card host or with the library in-process.
TTimedRun RunProgram(bool inProcess, std::vector<TPeaks> &peaks)
{
    return RunReporting(
        STARTUP_PROBE,
        inProcess ? std::vector<std::string>{"--in-process"} : std::vector<std::string>{}, peaks);
}

TTimedRun RunBare(std::vector<TPeaks> &peaks)
{
    return RunReporting(BARE_WINDOW_PROBE, {"--controls"}, peaks);
}

bool Warm(benchmark::State &state)
{
    // The first start of each loads its libraries from disk; no later one does.
    std::vector<TPeaks> ignored;
    static const bool warm = RunProgram(false, ignored).Succeeded &&
                             RunProgram(true, ignored).Succeeded && RunBare(ignored).Succeeded;
    if (!warm)
        state.SkipWithError("a probe failed");
    return warm;
}

double MedianMb(const std::vector<TPeaks> &peaks, double TPeaks::*member)
{
    std::vector<double> values;
    for (const TPeaks &peak : peaks)
        values.push_back(peak.*member);
    return Median(values);
}

// The program's starts, through its host or with the library in-process, in alternate pairs with
// the bare window's; both peaks' medians as counters. The program's peaks, for more counters.
std::vector<TPeaks> StartsAgainstBare(benchmark::State &state, bool inProcess)
{
    std::vector<TPeaks> peaks;
    std::vector<TPeaks> barePeaks;
    RunAlternatePairs(
        state, [&peaks, inProcess] { return RunProgram(inProcess, peaks); },
        [&barePeaks] { return RunBare(barePeaks); }, StartupWaitsMs());
    state.counters["peak_MB"] = MedianMb(peaks, &TPeaks::ProgramMb);
    state.counters["bare_peak_MB"] = MedianMb(barePeaks, &TPeaks::ProgramMb);
    state.counters["joint_MB"] = MedianMb(peaks, &TPeaks::JointMb);
    state.counters["bare_joint_MB"] = MedianMb(barePeaks, &TPeaks::JointMb);
    return peaks;
}

// One repetition of many pairs, each pair's order swapped from the last; its medians are taken
// over every start, and the ratio over each pair's own, so that load which drifts during the run
// falls on both halves of a pair alike.
//
// Peak memory is each process's own high-water mark: the program's read at its end, its host's
// read while the host still ran, once the window was shown. The sum of the two peaks bounds their
// joint peak from above, as the two need not peak at the same moment, and pages both map from the
// same files (the C and C++ runtimes) are counted in each. What the two hold together is measured
// as well, once the window is shown: the distinct pages resident in either, against the bare
// window's own measured the same way (JointResident.h).
void BM_Startup(benchmark::State &state)
{
    if (!Warm(state))
        return;
    const std::vector<TPeaks> peaks = StartsAgainstBare(state, false);
    std::vector<double> sumMb;
    for (const TPeaks &peak : peaks)
        sumMb.push_back(peak.ProgramMb + peak.HostMb);
    state.counters["host_peak_MB"] = MedianMb(peaks, &TPeaks::HostMb);
    state.counters["sum_peak_MB"] = Median(sumMb);
}

// The same start with the library loaded into the program, as before the host: no host process.
void BM_StartupInProcess(benchmark::State &state)
{
    if (Warm(state))
        StartsAgainstBare(state, true);
}

// The start through the host against the start in-process, in alternate pairs: what the host
// costs the window's start. No floor: the host loads the library on the other core while the
// program starts, so the start through it may as well be the shorter.
void BM_StartupHostCost(benchmark::State &state)
{
    if (!Warm(state))
        return;
    std::vector<TPeaks> ignored;
    RunAlternatePairs(
        state, [&ignored] { return RunProgram(false, ignored); },
        [&ignored] { return RunProgram(true, ignored); }, 0);
}

} // namespace

BENCHMARK(BM_Startup)->UseManualTime()->Iterations(51)->Repetitions(1);
BENCHMARK(BM_StartupInProcess)->UseManualTime()->Iterations(51)->Repetitions(1);
BENCHMARK(BM_StartupHostCost)->UseManualTime()->Iterations(51)->Repetitions(1);
