#pragma once

// Starts a program as a process of its own, for the probes and benchmarks that time it: one way
// to start it, so that no two figures differ by how their process was started.

#include <string>
#include <vector>

// Not its memory: on Linux the kernel carries into a started process's ru_maxrss what its parent
// held when it started it, so a program must read its own.
struct TTimedRun
{
    bool Succeeded = false; // started, and ended with exit status 0
    double WallMs = 0;      // from just before it was started to its end
};

// Runs `program` with `arguments` to its end; its standard output and error are thrown away
// unless `keepOutput`. On Windows it starts in its own folder, as a user starts it, and is ended,
// failed, after two minutes; elsewhere it starts in this process's folder and is waited for.
TTimedRun RunToEnd(const std::string &program, const std::vector<std::string> &arguments,
                   bool keepOutput = false);

#ifdef _WIN32
#include "ProcessCreation.h" // what tests that start processes of their own call as well

#include <windows.h>

struct TProcessStart
{
    PROCESS_INFORMATION Process{}; // hProcess is null when it did not start
    double AtMs = 0;               // NowMs() just before the system was asked to start it
};

// The command line that gives `program` exactly `arguments` (UTF-8), each quoted as
// CommandLineToArgvW and the C runtime undo the quoting.
std::wstring CommandLine(const std::string &program, const std::vector<std::string> &arguments);

// Starts `program` in its own folder and returns at once; the caller closes both handles. Its
// standard input, output and error are NUL when `discardOutput`, and the console's otherwise. When
// it did not start, GetLastError() says why.
TProcessStart StartProcess(const std::string &program, const std::vector<std::string> &arguments,
                           bool discardOutput = false);
#endif
