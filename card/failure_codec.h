#pragma once

// A bind failure as text, so that the card host can tell its program why the library did not
// bind, where it was looked for and what lay there, field by field.

#include "bind_failure.h"

#include <string>

namespace zavel_ox952 {

std::string EncodeFailure(const TBindFailure &failure);
// What EncodeFailure made; fields it does not name keep their defaults.
TBindFailure DecodeFailure(const std::string &text);

} // namespace zavel_ox952
