#pragma once

// The tests' own process environment, which the programs and card hosts they start inherit.

#include <string>

// Sets an environment variable for this process and the programs it starts.
void SetVariable(const std::string &name, const std::string &value);
void UnsetVariable(const std::string &name);
