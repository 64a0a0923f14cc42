#pragma once

// The ten functions called through the binding, as the program calls them.

#include <cstdint>
#include <string>

// The plain names of the functions that did not report failure, space-separated.
std::string FunctionsThatDidNotFail();

// Calls every function against the simulated card's default machine, with doctest checks on
// each answer; `code` is written to a routing register and read back.
void CheckRealCalls(uint32_t code);
