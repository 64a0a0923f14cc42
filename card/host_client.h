#pragma once

// The program's end of the card host (card_host.h), as the binding uses it.

#include "bind_failure.h"
#include "ox952_functions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zavel_ox952::host_client {

// A library bound through a host that is still there to call.
bool Active();
// One call of the ten: `words` holds its arguments, each 'o' argument as the word it points to,
// which the host's reply then overwrites. False with why when the call did not return: the host
// ended (the library faulted, or ended its process) or the call outran the timeout; the host is
// then gone, and Active false.
bool Call(TFunctionId function, uint32_t (&words)[MaxArguments], uint32_t &result,
          TBindFailure &failure);

// OX952_MemRead `count` times at one register (at most host::MaxRepeatedReads), in one round
// trip; false as Call is.
bool ReadRepeatedly(uint32_t base, uint32_t offset, uint32_t count, uint32_t *values,
                    TBindFailure &failure);

// What the host's binding saw so far.
struct TReport
{
    std::string Path;
    std::vector<std::string> ExportNames;
    std::vector<std::string> Conventions;
    std::vector<std::string> Notes;
};
// From the host while it is there, else as last reported.
TReport Report();
// The bound library as the host told it: its name and file, for a failure's text.
const TBindFailure &BoundFrom();

} // namespace zavel_ox952::host_client
