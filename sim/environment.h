#pragma once

// How the simulated library the program binds sets itself up, from three environment variables of
// its own:
//   ZAVEL_OX952_SIM_SCENARIO  a scenario file (scenario.h); without it, the default machine
//   ZAVEL_OX952_SIM_STATE     the state file (state_file.h); without it,
//                             $XDG_STATE_HOME/vlm3307q-uart-config/simulated-cards.state
//                             (~/.local/state/... where XDG_STATE_HOME is not set or not an
//                             absolute path; on Windows then %LOCALAPPDATA%\..., and every
//                             separator in it a backslash)
//   ZAVEL_OX952_SIM_TRACE     a file each call's trace line is appended to, as the tests'
//                             in-process trace words it, after the calling process's id and the
//                             time ("4711 1765800000.123456 Open(1, 0)"), one whole line at a
//                             time whatever number of processes append; each rule the card saw
//                             broken is a line "breach: ..." there too. Without it, no trace is
//                             written. Waits are the program's own and not the library's, so
//                             they are not in it.

#include "card_model.h"

#include <string>
#include <vector>

namespace sim {

struct TEnvironment
{
    std::string ScenarioPath;
    std::string StatePath;      // empty: the state is not kept
    std::string TracePath = {}; // empty: no trace is written
    // The process the trace names for each call: the program's, which the card host it runs in
    // tells (VLM3307Q_CARD_HOST_PROGRAM); empty for the calling process itself.
    std::string TracedProcess = {};
};

// Adds to `reports` (one line each, for standard error) what is wrong with the variables.
TEnvironment EnvironmentFromProcess(std::vector<std::string> &reports);

struct TConfiguration
{
    TMachine Machine;
    std::vector<std::string> Reports; // one line each, for standard error
};

// The machine a scenario and a state file describe. A scenario that cannot be read gives a
// broken machine; a state file that cannot be used is reported and set aside.
TConfiguration Configure(const TEnvironment &environment);

// Configures the machine from the process environment on the library's first call.
void EnsureConfigured();

} // namespace sim
