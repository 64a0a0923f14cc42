#pragma once

// The processes running now, as the system lists them, for the probes and benchmarks that look
// at a program and the card host it started from outside.

#include <string>

// A running process that `parent` started whose file name begins with `name`; 0 when none. Names
// are compared as the system keeps them: on Windows whatever their case; on Linux, where the
// kernel keeps only a name's first 15 characters, by those.
unsigned long ChildNamed(unsigned long parent, const std::string &name);

#ifdef _WIN32
#include <windows.h>

#include <vector>

struct TProcessEntry
{
    DWORD Id;
    DWORD Parent;
    std::string Name; // the executable's file name, as the system lists it
};

std::vector<TProcessEntry> Processes();
#endif
