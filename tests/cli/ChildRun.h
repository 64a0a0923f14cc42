#pragma once

// Runs a program as a process of its own and collects what it printed.

#include <string>
#include <vector>

struct TChildResult
{
    int ExitStatus = -1; // -1: it could not be started or did not end normally
    std::string Output;  // standard output
    std::string Errors;  // standard error
};

// A program started and not yet waited for. `program` is a path; `arguments` go to it as they are
// (UTF-8). Its standard output and error pass through the files `stem`.out and `stem`.err, so
// neither can fill up and stall it; it inherits this process's environment.
class TRunningChild
{
public:
    TRunningChild(const std::string &program, const std::vector<std::string> &arguments,
                  const std::string &stem);
    TRunningChild(const TRunningChild &) = delete;
    TRunningChild &operator=(const TRunningChild &) = delete;
    // Ends it if it still runs.
    ~TRunningChild();

    bool Started() const;
    // The system's id of the process.
    unsigned long Id() const;
    TChildResult Wait();
    // Started and not ended yet.
    bool Running() const;
    // Ends it at once, as a crash would: nothing of it runs on.
    void Kill();

private:
#ifdef _WIN32
    void *process = nullptr;
    unsigned long id = 0;
#else
    int id = -1;
#endif
    std::string stem;
    bool waited = false;
};

// Starts the program and waits for it; its files are `scratch`/std.out and `scratch`/std.err.
TChildResult RunChild(const std::string &program, const std::vector<std::string> &arguments,
                      const std::string &scratch);
