#pragma once

// A simulated machine in the built card host, as the programs run the card library: the machine
// written as the scenario the host's simulated library reads, and the calls that library made read
// back from its trace file. Whatever the library does there, a fault among it, ends the host and
// never this process. The built host and library must lie beside the running test.

#include "ScratchDirectory.h"
#include "SimFixture.h"
#include "bind_failure.h"

#include <string>

namespace fixture {

// The scenario file's text for `machine`: its cards, their routing and EEPROM, the calls that
// fail, misbehave or are slow.
std::string ScenarioText(const sim::TMachine &machine);

class THostedMachine
{
public:
    // Writes the machine, with the cards' state and the trace in a folder of its own, and takes
    // the tests' own lock with no card operation left marked.
    explicit THostedMachine(const sim::TMachine &machine);
    // The host goes, and the binding with it.
    ~THostedMachine();
    THostedMachine(const THostedMachine &) = delete;
    THostedMachine &operator=(const THostedMachine &) = delete;

    // Binds the card functions through a host of their own, as the programs do; the program's
    // waits are recorded among the library's calls instead of made. False with why not.
    bool Bind(zavel_ox952::TBindFailure &bound);

    // The calls since the last ClearTrace, in the order made, with the program's waits among them.
    TLines Trace() const;
    void ClearTrace();
    // Rule breaches the simulated card saw.
    TLines Violations() const;

private:
    TLines Lines() const;

    TScratchDirectory folder;
    std::string tracePath;
    size_t cleared = 0;
};

} // namespace fixture
