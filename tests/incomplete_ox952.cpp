// A card library that lacks OX952_MemRead: binding it must fail as a whole.

#include "zavel_ox952.h"

#ifdef _WIN32
// C linkage keeps the exported names unmangled, so a lookup by plain name can find them. Mangled,
// they would all be missing, and the test would no longer turn on one absent function.
#define EXPORT extern "C" __declspec(dllexport)
#else
#define EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The functions describe one card, at bus 1 and slot 1, and return 0 whatever index they are
// given.
EXPORT uint32_t OX952_CardsInSystem(uint32_t *count)
{
    *count = 1;
    return 0;
}
EXPORT uint32_t OX952_Card_DID(uint32_t, uint32_t *id)
{
    *id = 0x0401;
    return 0;
}
EXPORT uint32_t OX952_Card_BUS(uint32_t, uint32_t *bus)
{
    *bus = 1;
    return 0;
}
EXPORT uint32_t OX952_Card_SLOT(uint32_t, uint32_t *slot)
{
    *slot = 1;
    return 0;
}
EXPORT uint32_t OX952_Open(uint32_t, uint32_t)
{
    return 0;
}
EXPORT uint32_t OX952_Close(uint32_t)
{
    return 0;
}
EXPORT uint32_t OX952_BAR11_BaseAdr(uint32_t, uint32_t *base, uint32_t *second)
{
    *base = 0x1000;
    *second = 0;
    return 0;
}
EXPORT uint32_t OX952_BAR13_BaseAdr(uint32_t, uint32_t *base, uint32_t *second)
{
    *base = 0x2000;
    *second = 0;
    return 0;
}
EXPORT uint32_t OX952_MemWrite(uint32_t, uint32_t, uint32_t)
{
    return 0;
}
