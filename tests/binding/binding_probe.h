#pragma once

// Linux: the test program started again as a probe: it binds the card library the way the program
// does (BindLibrary) and reports on standard output what it bound. Where the loader looks
// depends on the process's folder, current directory and environment, and a library once loaded
// is handed out again by name, so those cases need a fresh process each.

#include <string>
#include <vector>

bool IsProbeRun(int argc, char **argv);
int RunProbe();

struct TProbeResult
{
    bool Started = false;
    bool Bound = false;
    std::string Error;
    std::vector<std::string> Mapped; // card library files in the probe's memory
};

// Runs `program` as a probe in `directory`; LD_LIBRARY_PATH is removed from its environment, or
// set to `libraryPath` when that is given.
TProbeResult Probe(const std::string &program, const std::string &directory,
                   const char *libraryPath);
