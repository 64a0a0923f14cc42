#include "SimulatedMachine.h"

#include "sim_entry_points.h"
#include "wait.h"
#include "zavel_ox952.h"

#include <string>

sim::TMachine MachineWithModelCards(int count)
{
    sim::TMachine machine;
    for (int i = 0; i < count; ++i)
        machine.Cards.push_back(sim::MakeCard(0x0401, 1, uint32_t(i), "SN-" + std::to_string(i)));
    return machine;
}

void UseMachine(sim::TMachine machine)
{
    // A trace would grow with every iteration and time its own bookkeeping.
    machine.Recording = false;
    sim::Reset(std::move(machine));
    zavel_ox952::Bind(sim::EntryPoints());
    platform::SetSleepHook(nullptr);
}
