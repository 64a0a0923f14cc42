#include "printable.h"

#include <cstdio>

namespace sim {

namespace {

constexpr size_t QuoteLimit = 80;

std::string Escaped(unsigned char byte)
{
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    return text;
}

bool Continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence of a printable character at `at` (1 for printable
// ASCII), or 0. Overlong forms, surrogates and C1 controls (U+0080 to U+009F) count as not
// printable.
size_t PrintableCharacter(const std::string &text, size_t at)
{
    const auto byte = [&](size_t i) -> unsigned char {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
    };
    const unsigned char lead = byte(0);
    if (lead >= 0x20 && lead < 0x7F)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead == 0xC2) {
        length = 2;
        low = 0xA0; // U+0080 to U+009F are the C1 controls
    } else if (lead >= 0xC3 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (!Continuation(byte(i)))
            return 0;
    return length;
}

std::string Escape(const std::string &text, size_t limit)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t length = PrintableCharacter(text, at);
        const std::string piece =
            length ? text.substr(at, length) : Escaped(static_cast<unsigned char>(text[at]));
        if (out.size() + piece.size() > limit)
            return out + "...";
        out += piece;
        at += length ? length : 1;
    }
    return out;
}

} // namespace

std::string Printable(const std::string &text)
{
    return Escape(text, std::string::npos);
}

std::string Quoted(const std::string &text)
{
    return "'" + Escape(text, QuoteLimit) + "'";
}

} // namespace sim
