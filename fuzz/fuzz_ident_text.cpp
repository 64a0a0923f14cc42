// Card number, bus, slot and identification block bytes, as a card could deliver them, down to
// the card list's text.

#include "IdentText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Aborts rather than using assert, so a failed check still stops the run when NDEBUG is defined,
// and libFuzzer reports it as a crash.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// `bytes` must have 16 readable bytes. Text and bytes are compared at the same index, so 'A', 0x00
// and then 14 spaces must give "A.".
void CheckField(const uint8_t *bytes, const std::string &text)
{
    // Comes first because the loop below reads `bytes` up to the text's length.
    Require(text.size() <= 16);
    Require(text.empty() || text.back() != ' ');
    for (size_t i = 0; i < text.size(); ++i) {
        // 0x7F counts as printable here and must come through unchanged; 0x80 and above must
        // become '.'.
        const bool printable = bytes[i] >= 0x20 && bytes[i] <= 0x7F;
        Require(text[i] == (printable ? static_cast<char>(bytes[i]) : '.'));
    }
    // Only spaces were dropped, and only from the end.
    for (size_t i = text.size(); i < 16; ++i)
        Require(bytes[i] == ' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Zeroed so that short input still gives defined values: a field with no input bytes reads as
    // sixteen dots.
    uint32_t numbers[3] = {};
    uint8_t block[1024] = {};
    const size_t header = sizeof numbers;
    std::memcpy(numbers, data, size < header ? size : header);
    if (size > header)
        std::memcpy(block, data + header,
                    size - header < sizeof block ? size - header : sizeof block);

    // The last field ends at 992 + 16 = 1008, inside the block.
    for (int field : {944, 960, 976, 992})
        CheckField(block + field, ExtractText(block + field));

    const std::string serialNo = ExtractText(block + 944);
    const std::string text = CardListText(numbers[0], numbers[1], numbers[2], serialNo);
    const std::string expected = "VLM-3307Q (Index=" + std::to_string(numbers[0]) +
                                 ", BUS=" + std::to_string(numbers[1]) +
                                 ", SLOT=" + std::to_string(numbers[2]) + ", sn. ";
    Require(text.compare(0, expected.size(), expected) == 0);
    Require(text.size() == expected.size() + serialNo.size() + 1 && text.back() == ')');
    return 0;
}
