/*
 * Tells from a file's first bytes whether it is an executable image and for which x86 bitness. The
 * caller's format picks the PE or the ELF reader; both return the default, no image, when the
 * bytes are too few or the signature is absent.
 */
#include "bind_failure.h"

#include <cstdint>

namespace zavel_ox952 {

namespace {

uint32_t LittleEndian(const std::string &bytes, size_t at, size_t count)
{
    uint32_t value = 0;
    // Runs from the last byte down, so the bytes 4C 01 become 0x01, then 0x014C.
    for (size_t i = count; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

uint32_t BigEndian(const std::string &bytes, size_t at, size_t count)
{
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The machine field of the PE header that the DOS header's e_lfanew points to.
TLibraryImage InspectPe(const std::string &head)
{
    constexpr size_t NewHeaderOffsetAt = 0x3C;
    if (head.size() < NewHeaderOffsetAt + 4 || head.compare(0, 2, "MZ") != 0)
        return {};
    const size_t header = LittleEndian(head, NewHeaderOffsetAt, 4);
    // Subtracting only after the first test keeps the difference from wrapping below zero, and
    // nothing is added to a huge offset. The explicit 4 keeps both zero bytes in the signature.
    if (header > head.size() || head.size() - header < 6 ||
        head.compare(header, 4, std::string("PE\0\0", 4)) != 0)
        return {};
    switch (LittleEndian(head, header + 4, 2)) {
    case 0x014C: // IMAGE_FILE_MACHINE_I386
        return {true, 32};
    case 0x8664: // IMAGE_FILE_MACHINE_AMD64
        return {true, 64};
    default:
        return {true, 0};
    }
}

// The ELF identification's class and byte order, and the header's e_machine.
TLibraryImage InspectElf(const std::string &head)
{
    constexpr size_t MachineAt = 18;
    if (head.size() < MachineAt + 2 || head.compare(0, 4,
                                                    "\x7F"
                                                    "ELF") != 0)
        return {};
    const bool littleEndian = head[5] == 1;
    const uint32_t machine =
        littleEndian ? LittleEndian(head, MachineAt, 2) : BigEndian(head, MachineAt, 2);
    // The class must agree with the machine: 62 with class 1 falls through to 0 bits.
    if (machine == 3 && head[4] == 1) // EM_386, ELFCLASS32
        return {true, 32};
    if (machine == 62 && head[4] == 2) // EM_X86_64, ELFCLASS64
        return {true, 64};
    return {true, 0};
}

} // namespace

TLibraryImage InspectLibraryImage(const std::string &head, TImageFormat format)
{
    return format == TImageFormat::Pe ? InspectPe(head) : InspectElf(head);
}

} // namespace zavel_ox952
