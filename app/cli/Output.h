#pragma once

// What a finished command prints on standard output: plain lines, or one JSON object.

#include "Arguments.h"
#include "Commands.h"

#include <string>

std::string TextResult(TCommand command, const TOutcome &outcome);
std::string JsonResult(TCommand command, const TOutcome &outcome);
