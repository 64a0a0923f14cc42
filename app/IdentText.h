#pragma once

// Texts built from a card's identification block.

#include <cstdint>
#include <string>

// 16 bytes made readable: 0x20 to 0x7F kept, every other byte a '.', trailing spaces removed.
std::string ExtractText(const uint8_t *bytes);

// The card list's entry for one card; bus and slot in full, unsigned decimal.
std::string CardListText(uint32_t index, uint32_t bus, uint32_t slot, const std::string &serialNo);
