// A card library whose ten functions are all of one calling convention, __stdcall with
// FORWARDING_STDCALL defined, the first three arguments in EAX, EDX and ECX with
// FORWARDING_REGISTER (as Delphi's `register` passes them; GCC's regparm(3)), and __cdecl with
// neither, and forward to the functions that the process
// that loaded it hands over (ForwardCardCallsTo). The tables of cases bind it as the card
// library, so the program's calls cross a library boundary in that convention, while the
// simulated card, its machine and its trace stay in the test program.

#include "zavel_ox952.h"

#ifdef FORWARDING_STDCALL
#define FORWARDING_CALL OX952_CALL
#elif defined(FORWARDING_REGISTER) && defined(__i386__)
#define FORWARDING_CALL __attribute__((regparm(3)))
#else
#define FORWARDING_CALL OX952_CDECL
#endif

namespace {
zavel_ox952::TEntryPoints target;
}

extern "C" {

void ForwardCardCallsTo(const zavel_ox952::TEntryPoints *entryPoints)
{
    target = *entryPoints;
}

uint32_t FORWARDING_CALL Forward_OX952_CardsInSystem(uint32_t *count)
{
    return target.CardsInSystem(count);
}

uint32_t FORWARDING_CALL Forward_OX952_Card_DID(uint32_t card, uint32_t *id)
{
    return target.Card_DID(card, id);
}

uint32_t FORWARDING_CALL Forward_OX952_Card_BUS(uint32_t card, uint32_t *bus)
{
    return target.Card_BUS(card, bus);
}

uint32_t FORWARDING_CALL Forward_OX952_Card_SLOT(uint32_t card, uint32_t *slot)
{
    return target.Card_SLOT(card, slot);
}

uint32_t FORWARDING_CALL Forward_OX952_Open(uint32_t card, uint32_t mode)
{
    return target.Open(card, mode);
}

uint32_t FORWARDING_CALL Forward_OX952_Close(uint32_t card)
{
    return target.Close(card);
}

uint32_t FORWARDING_CALL Forward_OX952_BAR11_BaseAdr(uint32_t card, uint32_t *base,
                                                     uint32_t *second)
{
    return target.BAR11_BaseAdr(card, base, second);
}

uint32_t FORWARDING_CALL Forward_OX952_BAR13_BaseAdr(uint32_t card, uint32_t *base,
                                                     uint32_t *second)
{
    return target.BAR13_BaseAdr(card, base, second);
}

uint32_t FORWARDING_CALL Forward_OX952_MemWrite(uint32_t base, uint32_t offset, uint32_t value)
{
    return target.MemWrite(base, offset, value);
}

uint32_t FORWARDING_CALL Forward_OX952_MemRead(uint32_t base, uint32_t offset)
{
    return target.MemRead(base, offset);
}

} // extern "C"
