#pragma once

// A scratch folder holding the built command line and the built simulated library beside it, in
// which the command line runs as a process of its own against a scenario, and the card calls it
// made are read back from the library's trace file.

#include "ChildRun.h"
#include "ProcessEnvironment.h"
#include "ScratchDirectory.h"
#include "SimFixture.h"

#include <string>
#include <utility>
#include <vector>

// One line of the simulated library's trace file: which process made the call, when, and the
// call as the in-process trace words it ("breach: ..." for a rule the card saw broken).
// A path made absolute, for the programs a test starts from folders of their own.
std::string Absolute(const char *path);

struct TTraceLine
{
    std::string Process;
    std::string Time;
    std::string Call;
};
std::vector<TTraceLine> ReadTraceFile(const std::string &path);

struct TCliRun
{
    TChildResult Result;
    fixture::TLines Trace;
};

class TCliSandbox
{
public:
    // The cards' state is kept in the folder from run to run, as on a PC.
    explicit TCliSandbox(const std::string &scenario);

    // `variables` are set for this run alone, over the sandbox's own.
    using TVariables = std::vector<std::pair<std::string, std::string>>;
    TCliRun Run(const std::vector<std::string> &arguments, const TVariables &variables = {});
    // A path below the sandbox's folder.
    std::string Path(const std::string &name) const;
    // Without the library beside the program.
    void RemoveLibrary();
    // `contents` in the library's place.
    void ReplaceLibrary(const std::string &contents);
    const std::string &LibraryPath() const { return library; }

private:
    TScratchDirectory folder;
    std::string root;
    std::string program;
    std::string library;
    std::string lockFolder; // the tests' lock folder (TestCardLock.h), as the test has it
};
