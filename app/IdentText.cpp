/*
 * Turns fixed-width identification fields into display text, which the caller passes back in as
 * the list entry's serial number.
 */
#include "IdentText.h"

std::string ExtractText(const uint8_t *bytes)
{
    std::string text;
    for (int i = 0; i < 16; ++i)
        text += bytes[i] >= 0x20 && bytes[i] <= 0x7F ? static_cast<char>(bytes[i]) : '.';
    // Only spaces go: "AB" padded with spaces gives "AB", but padded with zero bytes it keeps 14
    // dots.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string CardListText(uint32_t index, uint32_t bus, uint32_t slot, const std::string &serialNo)
{
    return "VLM-3307Q (Index=" + std::to_string(index) + ", BUS=" + std::to_string(bus) +
           ", SLOT=" + std::to_string(slot) + ", sn. " + serialNo + ")";
}
