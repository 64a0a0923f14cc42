// The ten exported functions of the simulated card library, with the same C names and calling
// convention as the maker's library. Each may misbehave first, as a scenario says.

#include "card_model.h"
#include "environment.h"
#include "sim_entry_points.h"

#ifdef _WIN32
#define OX952_EXPORT __declspec(dllexport)
#else
// Keeps the functions visible to a program that loads the library even when the build hides
// symbols by default.
#define OX952_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// The functions here share one order. EnsureConfigured comes first, since a scenario decides which
// calls misbehave. Misbehave comes before the model's function, so a call that faults or hangs
// there has not yet touched the simulated card. Arguments are passed on unchecked, for the model
// to judge.
OX952_EXPORT uint32_t OX952_CALL OX952_CardsInSystem(uint32_t *count)
{
    sim::EnsureConfigured();
    sim::Misbehave(sim::TFunction::CardsInSystem);
    return sim::CardsInSystem(count);
}

OX952_EXPORT uint32_t OX952_CALL OX952_Card_DID(uint32_t card, uint32_t *id)
{
    sim::EnsureConfigured();
    sim::Misbehave(sim::TFunction::Card_DID);
    return sim::CardDID(card, id);
}

OX952_EXPORT uint32_t OX952_CALL OX952_Card_BUS(uint32_t card, uint32_t *bus)
{
    sim::EnsureConfigured();
    sim::Misbehave(sim::TFunction::Card_BUS);
    return sim::CardBUS(card, bus);
}

OX952_EXPORT uint32_t OX952_CALL OX952_Card_SLOT(uint32_t card, uint32_t *slot)
{
    sim::EnsureConfigured();
    sim::Misbehave(sim::TFunction::Card_SLOT);
    return sim::CardSLOT(card, slot);
}

OX952_EXPORT uint32_t OX952_CALL OX952_Open(uint32_t card, uint32_t mode)
{
    sim::EnsureConfigured();
    sim::Misbehave(sim::TFunction::Open);
    return sim::Open(card, mode);
}

OX952_EXPORT uint32_t OX952_CALL OX952_Close(uint32_t card)
{
    sim::EnsureConfigured();
    sim::Misbehave(sim::TFunction::Close);
    return sim::Close(card);
}

OX952_EXPORT uint32_t OX952_CALL OX952_BAR11_BaseAdr(uint32_t card, uint32_t *base,
                                                     uint32_t *second)
{
    sim::EnsureConfigured();
    sim::Misbehave(sim::TFunction::BAR11_BaseAdr);
    return sim::BAR11BaseAdr(card, base, second);
}

OX952_EXPORT uint32_t OX952_CALL OX952_BAR13_BaseAdr(uint32_t card, uint32_t *base,
                                                     uint32_t *second)
{
    sim::EnsureConfigured();
    sim::Misbehave(sim::TFunction::BAR13_BaseAdr);
    return sim::BAR13BaseAdr(card, base, second);
}

// No card is named here: `base` alone has to tell the model which card and region are meant, so it
// must be a value that a BaseAdr call gave.
OX952_EXPORT uint32_t OX952_CALL OX952_MemWrite(uint32_t base, uint32_t offset, uint32_t value)
{
    sim::EnsureConfigured();
    sim::Misbehave(sim::TFunction::MemWrite);
    return sim::MemWrite(base, offset, value);
}

// The result is the value read, not a result code as in the other functions, so a caller cannot
// tell a failure from a register's content by it.
OX952_EXPORT uint32_t OX952_CALL OX952_MemRead(uint32_t base, uint32_t offset)
{
    sim::EnsureConfigured();
    sim::Misbehave(sim::TFunction::MemRead);
    return sim::MemRead(base, offset);
}

} // extern "C"

namespace sim {

// The same functions for binding in-process, without a library file.
zavel_ox952::TEntryPoints EntryPoints()
{
    // OX952_FUNCTIONS applies the macro to each function of its list, so Open becomes
    // "&OX952_Open," with the comma included. The initializer is positional: the fields of
    // TEntryPoints must stand in the order of that list.
    return {
#define OX952_SIM_ENTRY_POINT(Name, Arguments, Parameters) &OX952_##Name,
        OX952_FUNCTIONS(OX952_SIM_ENTRY_POINT)
#undef OX952_SIM_ENTRY_POINT
    };
}

} // namespace sim
