/*
 * Times repeated FormCreate calls on one form, built once outside the timed part.
 */
#include "DiscoveryTiming.h"

#include "ManualTiming.h"
#include "NullControls.h"
#include "Unit1.h"

void TimeDiscovery(benchmark::State &state, int cards)
{
    TNullControls controls;
    TForm1 form(controls);
    TimeEachIteration(
        state, [&form] { form.FormCreate(); }, cards);
}
