#pragma once

// Runs a program to its end, as its own process, and reports how long it took. Not its memory:
// the kernel carries into a started process's ru_maxrss what its parent held when it started it
// (PeakMemory.h), so a program must read its own.

struct TChildRun
{
    bool Succeeded = false; // started and ended with status 0
    double WallMs = 0;
};

#include <string>
#include <vector>

TChildRun RunChild(const char *path);
// With arguments, and its standard output and error thrown away unless `keepOutput`.
TChildRun RunChild(const char *path, const std::vector<std::string> &arguments,
                   bool keepOutput = false);
