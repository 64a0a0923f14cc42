#pragma once

// A bind failure as text, so that the card host can tell its program why the library did not
// bind, where it was looked for and what lay there, field by field.

#include "bind_failure.h"

#include <string>
#include <utility>
#include <vector>

namespace zavel_ox952 {

// The host's replies are lines of a name, a tab and a value: each line's two, in order; a line
// without a tab is left out. Read without streams, which would more than double the size of the
// windows that carry this.
std::vector<std::pair<std::string, std::string>> TabbedLines(const std::string &text);

std::string EncodeFailure(const TBindFailure &failure);
// What EncodeFailure made; fields it does not name keep their defaults.
TBindFailure DecodeFailure(const std::string &text);

} // namespace zavel_ox952
