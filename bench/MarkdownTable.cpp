/*
 * Goes over the table twice: first to find each column's widest cell, then to print, with a rule
 * of dashes after the heading row. Both passes measure with ScreenWidth, which keeps the padding
 * in PrintRow from going below zero.
 */
#include "MarkdownTable.h"

#include <algorithm>

namespace {

// Columns on screen: UTF-8 continuation bytes take none, and the table's texts hold no wide
// characters.
size_t ScreenWidth(const std::string &text)
{
    // "1.5 µs" is 7 bytes but 6 columns, since the second byte of µ matches the continuation
    // pattern 10xxxxxx.
    return size_t(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

void PrintRow(const std::vector<std::string> &cells, const std::vector<size_t> &widths,
              std::FILE *out)
{
    for (size_t column = 0; column < widths.size(); ++column) {
        const std::string cell = column < cells.size() ? cells[column] : "";
        std::fprintf(out, "| %s%s ", cell.c_str(),
                     std::string(widths[column] - ScreenWidth(cell), ' ').c_str());
    }
    std::fprintf(out, "|\n");
}

} // namespace

void PrintMarkdownTable(const TTable &table, std::FILE *out)
{
    std::vector<size_t> widths;
    for (const auto &row : table) {
        // Only columns new with this row start at 3, the shortest rule printed; widths already
        // found are kept.
        widths.resize(std::max(widths.size(), row.size()), 3);
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], ScreenWidth(row[column]));
    }
    for (size_t row = 0; row < table.size(); ++row) {
        PrintRow(table[row], widths, out);
        if (row == 0) {
            std::vector<std::string> rule;
            for (size_t width : widths)
                rule.push_back(std::string(width, '-'));
            PrintRow(rule, widths, out);
        }
    }
}
