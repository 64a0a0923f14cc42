#pragma once

// The windows' own command line: `--timeout SECONDS` (or `--timeout=SECONDS`), how long one call
// into the card library may take, as the command line's option of that name; 0 waits for ever.
// Whatever else is given is left to the toolkit.

#include <chrono>
#include <string>
#include <vector>

struct TWindowOptions
{
    std::chrono::milliseconds CallTimeout{60000};
    std::string Error; // a value that is no number of seconds, told in a box; the default stands
};

TWindowOptions ParseWindowOptions(const std::vector<std::string> &arguments);
