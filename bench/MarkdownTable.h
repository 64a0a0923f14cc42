#pragma once

// Prints rows as a Markdown table whose columns line up in a terminal as well, so
// docs/performance.md can take it as printed. The first row is the heading.

#include <cstdio>
#include <string>
#include <vector>

using TTable = std::vector<std::vector<std::string>>;

void PrintMarkdownTable(const TTable &table, std::FILE *out);
