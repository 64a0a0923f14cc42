#pragma once

// Runs a program to its end, as its own process, and reports what it cost.

struct TChildRun
{
    bool Succeeded = false; // started and ended with status 0
    double WallMs = 0;
    double PeakResidentMb = 0;
};

#include <string>
#include <vector>

TChildRun RunChild(const char *path);
// With arguments, and its standard output and error thrown away.
TChildRun RunChild(const char *path, const std::vector<std::string> &arguments);
