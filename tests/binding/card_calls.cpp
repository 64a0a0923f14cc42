/*
 * Calls the bound card functions in two ways: one pass gathers the names of those that answer,
 * without asserting anything, and the other asserts each answer along an open, write, read back
 * and close sequence on card 1.
 */
#include "card_calls.h"

#include "zavel_ox952.h"

#include <doctest.h>

using namespace zavel_ox952;

std::string FunctionsThatDidNotFail()
{
    uint32_t value = 0;
    std::string working;
    const auto note = [&working](bool answered, const char *name) {
        if (answered)
            working += (working.empty() ? "" : " ") + std::string(name);
    };
    note(OX952_CardsInSystem(&value) == 0, "CardsInSystem");
    note(OX952_Card_DID(0, &value) == 0, "Card_DID");
    note(OX952_Card_BUS(0, &value) == 0, "Card_BUS");
    note(OX952_Card_SLOT(0, &value) == 0, "Card_SLOT");
    note(OX952_Open(0, 0) == 0, "Open");
    note(OX952_BAR11_BaseAdr(0, &value, &value) == 0, "BAR11_BaseAdr");
    note(OX952_BAR13_BaseAdr(0, &value, &value) == 0, "BAR13_BaseAdr");
    note(OX952_MemWrite(0x1000, 0x280, 0) == 0, "MemWrite");
    // MemRead returns the value read instead of a status, so only NotBound counts as failure here.
    note(OX952_MemRead(0x1000, 0x280) != NotBound, "MemRead");
    note(OX952_Close(0) == 0, "Close");
    return working;
}

void CheckRealCalls(uint32_t code)
{
    // The simulated default machine: card 1 is of the model, on bus 3 in slot 5.
    uint32_t count = 0, id = 0, bus = 0, slot = 0, base = 0, second = 0, base13 = 0;
    CHECK(OX952_CardsInSystem(&count) == 0);
    CHECK(count == 3);
    CHECK(OX952_Card_DID(1, &id) == 0);
    CHECK(id == 0x0401);
    CHECK(OX952_Card_BUS(1, &bus) == 0);
    CHECK(bus == 3);
    CHECK(OX952_Card_SLOT(1, &slot) == 0);
    CHECK(slot == 5);
    CHECK(OX952_Card_DID(7, &id) != 0);
    // A mode other than 0 is refused, so the two arguments must arrive in order.
    CHECK(OX952_Open(1, 1) != 0);
    // Ends the test case on failure, since the steps below work on the opened card.
    REQUIRE(OX952_Open(1, 0) == 0);
    CHECK(OX952_BAR11_BaseAdr(1, &base, &second) == 0);
    CHECK(base != 0);
    CHECK(OX952_BAR13_BaseAdr(1, &base13, &second) == 0);
    CHECK(base13 != 0);
    CHECK(base13 != base);
    CHECK(OX952_MemWrite(base, 0x280, code) == 0);
    // Only the low byte is compared, so code has to lie within 0 to 255.
    CHECK((OX952_MemRead(base, 0x280) & 0xFF) == code);
    CHECK(OX952_Close(1) == 0);
    // The second close must be refused, which shows that the first one took effect.
    CHECK(OX952_Close(1) != 0);
}
