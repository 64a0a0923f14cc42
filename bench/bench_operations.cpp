// Each card operation, clicked in the real window against the simulated card with real waits.
// Its floor is the fixed waits it must make. An operation that did not end with its own status
// text timed nothing worth reporting, so it fails the benchmark.

#include "Form1Window.h"
#include "ManualTiming.h"
#include "SimulatedMachine.h"
#include "card_model.h"

#include <QLabel>
#include <QPushButton>

namespace {

// `before`, when given, is clicked once before the timing starts.
void Operation(benchmark::State &state, const char *button, const char *doneText,
               const char *before = nullptr)
{
    UseMachine(sim::DefaultMachine());
    TForm1Window window;
    auto *control = window.findChild<QPushButton *>(button);
    auto *status = window.findChild<QLabel *>("StatusPanel");
    if (control == nullptr || status == nullptr)
        return state.SkipWithError("the window lacks the button or its status panel");
    if (before) {
        auto *first = window.findChild<QPushButton *>(before);
        if (first == nullptr)
            return state.SkipWithError("the window lacks the button clicked first");
        first->click();
    }
    status->clear();
    TimeEachIteration(state, [control] { control->click(); });
    if (status->text() != QString::fromUtf8(doneText))
        state.SkipWithError(
            ("the operation ended with \"" + status->text().toStdString() + "\"").c_str());
}

void BM_ReadLive(benchmark::State &state)
{
    Operation(state, "Button1", "Aktuální nastavení načteno");
}
void BM_WriteLive(benchmark::State &state)
{
    Operation(state, "Button2", "Aktuální nastavení zapsáno");
}
void BM_ReloadFromEeprom(benchmark::State &state)
{
    Operation(state, "Button4", "Nastavení z EEPROM načteno");
}
void BM_StoreToEeprom(benchmark::State &state)
{
    Operation(state, "Button5", "Nastavení do EEPROM zapsáno");
}
void BM_Restart(benchmark::State &state)
{
    // A restart runs the EEPROM's routing, and says which UARTs then differ from the lists: the
    // lists first show the EEPROM's, so that each restart ends as plainly done.
    Operation(state, "Button6", "Karta restartována", "Button4");
}

} // namespace

BENCHMARK(BM_ReadLive)->UseManualTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteLive)->UseManualTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReloadFromEeprom)->UseManualTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_StoreToEeprom)->UseManualTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Restart)->UseManualTime()->Repetitions(9)->ReportAggregatesOnly(true);
