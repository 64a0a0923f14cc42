#pragma once

#include <cstdint>

namespace platform {

// Stands in for the Windows kernel's Sleep: every fixed wait of a card sequence goes through here.
void Sleep(uint32_t milliseconds);

// Tests record waits in the card trace instead of sleeping. nullptr restores real waits.
using TSleepHook = void (*)(uint32_t milliseconds);
void SetSleepHook(TSleepHook hook);

} // namespace platform
