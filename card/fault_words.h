#pragma once

// How the card host's end by a fault is told: the exception (Windows) or signal (Linux) in words,
// and where it happened. The host notes where as it dies (host/fault_record.h); its program names
// the exception or signal from the code the host noted or ended with.

#include <cstdint>
#include <string>

namespace zavel_ox952 {

// "EXCEPTION_ACCESS_VIOLATION" (Windows), "SIGSEGV" (Linux); empty for a code of no known name.
std::string FaultName(uint32_t code);
// "0xC0000005" (Windows), "11" (Linux).
std::string FaultCodeText(uint32_t code);
// "ZAVEL_OX952.DLL+0x1A2B": the module the address lies in and the offset into it; the bare
// address where it lies in none.
std::string FaultLocation(uintptr_t address);

} // namespace zavel_ox952
