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

// `program` is a path; `arguments` go to it as they are (UTF-8). Its standard output and error
// pass through files in `scratch`, so neither can fill up and stall it.
TChildResult RunChild(const std::string &program, const std::vector<std::string> &arguments,
                      const std::string &scratch);
