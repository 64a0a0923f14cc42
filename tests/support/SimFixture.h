#pragma once

// Binds the program to the in-process simulated card library and reads back what it recorded.

#include "card_model.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using TLines = std::vector<std::string>;

TLines operator+(TLines first, const TLines &second);

// Installs `machine` as the simulated PC, binds the card functions to it in-process (Windows: or
// through the forwarding library VLM_CASES_LIBRARY names, each call as VLM_CASES_CONVENTION says
// where given) and records waits in its trace instead of sleeping. Only for a library that
// behaves: one with misbehaviours ends the test at once, as it runs in the card host instead
// (HostedMachine.h).
void UseMachine(sim::TMachine machine);

// A machine with the given cards of the model (and nothing else) at indices 0, 1, ...
sim::TMachine MachineWith(std::vector<sim::TCard> cards);

sim::TCard &Card(uint32_t index);

TLines Trace();
void ClearTrace();
// Rule breaches the simulated card saw (a register of a closed card, a code out of range...).
TLines Violations();
bool AnyCardOpen();

// After each case: what is left unclean, or "": the simulated card saw no breach of its rules and
// no card is left open, in the library or in the program's own mark.
std::string CardsLeftUnclean();

// Where two traces part, for a failure message: the first differing line of each.
std::string TraceDifference(const TLines &actual, const TLines &expected);

// Expected trace lines, in the simulated library's own wording.
namespace expect {
std::string CardsInSystem(bool failed = false);
std::string Identify(sim::TFunction function, uint32_t card, bool failed = false);
std::string Open(uint32_t card, bool failed = false);
std::string Close(uint32_t card, bool failed = false);
std::string Bar11(uint32_t card, bool failed = false);
std::string Bar13(uint32_t card, bool failed = false);
std::string Write(uint32_t card, uint32_t offset, uint32_t value);
std::string Read(uint32_t card, uint32_t offset);
std::string Write13(uint32_t card, uint32_t offset, uint32_t value);
std::string Read13(uint32_t card, uint32_t offset);
std::string Sleep(uint32_t milliseconds);

// DID, BUS and SLOT of one card.
TLines Identification(uint32_t card);
// What discovery does with one card of the model once identified: open ... close.
TLines ReadIdentification(uint32_t card);
// The six routing registers read, in slot order.
TLines ReadRouting(uint32_t card);
// The routing written: the six registers read first, for the routing to put back should the card
// not take the new one; all six cleared, then each slot's code, in slot order; then the six read
// back once, in slot order, to check what the card took.
TLines PutRouting(uint32_t card, const std::array<uint8_t, 6> &codes);
// The routing put back after a write the card did not take, or written again after a store its
// EEPROM did not take: all six cleared, each slot's code, the six read back.
TLines PutBack(uint32_t card, const std::array<uint8_t, 6> &codes);
// An EEPROM command (1 store, 2 reload), the wait after it and the read that follows.
TLines EepromCommand(uint32_t card, uint32_t command);
// The card operation frame around `body`.
TLines Frame(uint32_t card, const TLines &body, bool secondRegion = false);
} // namespace expect

} // namespace fixture
