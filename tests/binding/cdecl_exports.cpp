// The simulated card's ten functions as __cdecl functions, for test libraries that export them
// the way a __cdecl library does (_OX952_Open). They only forward to the simulated card; on
// 64-bit Windows and on Linux the two conventions are one.

#include "zavel_ox952.h"

extern "C" {

// The simulated card's own exports (sim/zavel_ox952_sim.cpp).
uint32_t OX952_CALL OX952_CardsInSystem(uint32_t *count);
uint32_t OX952_CALL OX952_Card_DID(uint32_t card, uint32_t *id);
uint32_t OX952_CALL OX952_Card_BUS(uint32_t card, uint32_t *bus);
uint32_t OX952_CALL OX952_Card_SLOT(uint32_t card, uint32_t *slot);
uint32_t OX952_CALL OX952_Open(uint32_t card, uint32_t mode);
uint32_t OX952_CALL OX952_Close(uint32_t card);
uint32_t OX952_CALL OX952_BAR11_BaseAdr(uint32_t card, uint32_t *base, uint32_t *second);
uint32_t OX952_CALL OX952_BAR13_BaseAdr(uint32_t card, uint32_t *base, uint32_t *second);
uint32_t OX952_CALL OX952_MemWrite(uint32_t base, uint32_t offset, uint32_t value);
uint32_t OX952_CALL OX952_MemRead(uint32_t base, uint32_t offset);

uint32_t OX952_CDECL Cdecl_OX952_CardsInSystem(uint32_t *count)
{
    return OX952_CardsInSystem(count);
}

uint32_t OX952_CDECL Cdecl_OX952_Card_DID(uint32_t card, uint32_t *id)
{
    return OX952_Card_DID(card, id);
}

uint32_t OX952_CDECL Cdecl_OX952_Card_BUS(uint32_t card, uint32_t *bus)
{
    return OX952_Card_BUS(card, bus);
}

uint32_t OX952_CDECL Cdecl_OX952_Card_SLOT(uint32_t card, uint32_t *slot)
{
    return OX952_Card_SLOT(card, slot);
}

uint32_t OX952_CDECL Cdecl_OX952_Open(uint32_t card, uint32_t mode)
{
    return OX952_Open(card, mode);
}

uint32_t OX952_CDECL Cdecl_OX952_Close(uint32_t card)
{
    return OX952_Close(card);
}

uint32_t OX952_CDECL Cdecl_OX952_BAR11_BaseAdr(uint32_t card, uint32_t *base, uint32_t *second)
{
    return OX952_BAR11_BaseAdr(card, base, second);
}

uint32_t OX952_CDECL Cdecl_OX952_BAR13_BaseAdr(uint32_t card, uint32_t *base, uint32_t *second)
{
    return OX952_BAR13_BaseAdr(card, base, second);
}

uint32_t OX952_CDECL Cdecl_OX952_MemWrite(uint32_t base, uint32_t offset, uint32_t value)
{
    return OX952_MemWrite(base, offset, value);
}

uint32_t OX952_CDECL Cdecl_OX952_MemRead(uint32_t base, uint32_t offset)
{
    return OX952_MemRead(base, offset);
}

} // extern "C"

#if defined(_WIN32) && !defined(_WIN64)
extern "C" {

// OX952_CardsInSystem declared with one argument too many: it pops 8 bytes where the caller pushed
// 4, a stack movement no calling convention of the function explains.
uint32_t OX952_CALL WrongSize_OX952_CardsInSystem(uint32_t *count, uint32_t)
{
    return OX952_CardsInSystem(count);
}

} // extern "C"
#endif
