// Six routing register values of any kind, turned into list positions as the window shows them.

#include "Routing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint32_t registers[6] = {};
    std::memcpy(registers, data, size < sizeof registers ? size : sizeof registers);
    for (uint32_t value : registers) {
        const int position = PositionForRegister(value);
        const uint32_t code = value & 0xFFu;
        if (code <= 4) {
            // A code shows as its entry, and writing that entry stores the code again.
            if (position < 0 || position > 4 || CodeForPosition(position) != code)
                std::abort();
        } else if (position != -1) {
            std::abort();
        }
    }
    return 0;
}
