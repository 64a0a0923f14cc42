#pragma once

// The processes running now, as the system lists them, for the probes that look at the program
// and the card host it started from outside.

#include <windows.h>

#include <string>
#include <vector>

struct TProcessEntry
{
    DWORD Id;
    DWORD Parent;
    std::string Name; // the executable's file name, as the system lists it
};

std::vector<TProcessEntry> Processes();
