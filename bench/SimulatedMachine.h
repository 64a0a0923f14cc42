#pragma once

// The in-process simulated card library, set up for timing: real waits and no trace.

#include "card_model.h"

sim::TMachine MachineWithModelCards(int count);

// Binds the card functions to `machine` and makes every wait a real one.
void UseMachine(sim::TMachine machine);
