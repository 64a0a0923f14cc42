// How long each card operation takes against the least it can take (its fixed waits), how
// discovery grows with the number of cards, what one register access through the binding costs,
// and how fast the program starts and how much memory it holds.

#include "Application.h"
#include "Form1Window.h"
#include "card_model.h"
#include "sim_entry_points.h"
#include "wait.h"
#include "zavel_ox952.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// The in-process simulated card with real waits and no trace.
void UseMachine(sim::TMachine machine)
{
    machine.Recording = false;
    sim::Reset(std::move(machine));
    zavel_ox952::Bind(sim::EntryPoints());
    platform::SetSleepHook(nullptr);
}

sim::TMachine MachineWithModelCards(int count)
{
    sim::TMachine machine;
    for (int i = 0; i < count; ++i)
        machine.Cards.push_back(sim::MakeCard(0x0401, 1, uint32_t(i), "SN-" + std::to_string(i)));
    return machine;
}

// Times `work` per iteration in milliseconds and reports it against `floorMs`.
template <typename TWork> void Measure(benchmark::State &state, double floorMs, TWork work)
{
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        work();
        const auto end = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
    }
    const double meanMs = totalMs / double(state.iterations());
    state.counters["ms"] = meanMs;
    state.counters["floor_ms"] = floorMs;
    if (floorMs > 0)
        state.counters["ratio"] = meanMs / floorMs;
}

void Operation(benchmark::State &state, const char *button, double floorMs)
{
    UseMachine(sim::DefaultMachine());
    TForm1Window form;
    QPushButton *control = form.findChild<QPushButton *>(button);
    Measure(state, floorMs, [control] { control->click(); });
}

void BM_ReadLive(benchmark::State &state)
{
    Operation(state, "Button1", 0);
}
void BM_WriteLive(benchmark::State &state)
{
    Operation(state, "Button2", 0);
}
void BM_ReloadFromEeprom(benchmark::State &state)
{
    Operation(state, "Button4", 10);
}
void BM_StoreToEeprom(benchmark::State &state)
{
    Operation(state, "Button5", 20);
}
void BM_Restart(benchmark::State &state)
{
    Operation(state, "Button6", 10);
}

// Discovery runs when the window is created; the median time to create the window with no card
// at all is the baseline that the per-card figures leave out.
// Creates the window (which runs discovery) and returns how long that took, leaving the window's
// destruction out of the measurement.
double CreateWindowMs()
{
    const auto start = Clock::now();
    auto form = std::make_unique<TForm1Window>();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    form.reset();
    return ms;
}

double WindowWithoutCardsMs()
{
    UseMachine(MachineWithModelCards(0));
    for (int i = 0; i < 10; ++i)
        CreateWindowMs();
    std::vector<double> times;
    for (int i = 0; i < 51; ++i)
        times.push_back(CreateWindowMs());
    std::nth_element(times.begin(), times.begin() + 25, times.end());
    return times[25];
}

void BM_Discovery(benchmark::State &state)
{
    static const double baselineMs = WindowWithoutCardsMs();
    const int cards = int(state.range(0));
    UseMachine(MachineWithModelCards(cards));
    double totalMs = 0;
    for (auto _ : state) {
        const double ms = CreateWindowMs();
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
    }
    const double meanMs = totalMs / double(state.iterations());
    state.counters["ms"] = meanMs;
    state.counters["floor_ms"] = 10.0 * cards;
    state.counters["window_ms"] = baselineMs;
    if (cards > 0) {
        state.counters["per_card_ms"] = (meanMs - baselineMs) / cards;
        state.counters["ratio"] = (meanMs - baselineMs) / (10.0 * cards);
    }
}

void BM_RegisterAccess(benchmark::State &state)
{
    UseMachine(sim::DefaultMachine());
    uint32_t base = 0, second = 0;
    zavel_ox952::OX952_Open(1, 0);
    zavel_ox952::OX952_BAR11_BaseAdr(1, &base, &second);
    for (auto _ : state)
        benchmark::DoNotOptimize(zavel_ox952::OX952_MemRead(base, 0x280));
    zavel_ox952::OX952_Close(1);
}

void BM_Wait10ms(benchmark::State &state)
{
    platform::SetSleepHook(nullptr);
    Measure(state, 10, [] { platform::Sleep(10); });
}

// The whole program start as its own process: wall time and peak resident memory.
void BM_StartupProcess(benchmark::State &state)
{
    char probe[] = STARTUP_PROBE;
    char *arguments[] = {probe, nullptr};
    double peakMb = 0;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The simulated library keeps no state for the probe.
    setenv("ZAVEL_OX952_SIM_STATE", "/nonexistent/simulated-cards.state", 1);
    Measure(state, 0, [&] {
        pid_t child = 0;
        if (posix_spawn(&child, probe, nullptr, nullptr, arguments, environ) != 0) {
            state.SkipWithError("cannot start the probe");
            return;
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the probe failed");
        peakMb = std::max(peakMb, usage.ru_maxrss / 1024.0);
    });
    state.counters["peak_MB"] = peakMb;
}

} // namespace

BENCHMARK(BM_ReadLive)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteLive)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReloadFromEeprom)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreToEeprom)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restart)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Discovery)
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterAccess)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Wait10ms)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupProcess)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InitializeApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
