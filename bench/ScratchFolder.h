#pragma once

// A private folder for the run, removed at its end: the simulated cards' state and Qt's runtime
// folder go there, so the benchmarks leave nothing behind and Qt does not warn at every start
// where no desktop session has set XDG_RUNTIME_DIR.

#include <string>

const std::string &ScratchFolder();

// Points XDG_RUNTIME_DIR (where unset) and ZAVEL_OX952_SIM_STATE into the scratch folder, and
// runs the probes on the default simulated machine and Qt's offscreen platform.
void PrepareEnvironment();
