#pragma once

// Text from files and the environment, made safe to print on a terminal.

#include <string>

namespace sim {

// `text` with every byte that a terminal could take as a control (C0, DEL, C1, or a byte that is
// not part of well-formed UTF-8) written as \xNN.
std::string Printable(const std::string &text);

// Printable(text) in single quotes, cut to about 80 characters, for quoting what a file holds.
std::string Quoted(const std::string &text);

} // namespace sim
