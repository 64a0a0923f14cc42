#pragma once

// Binds the program to the in-process simulated card library and reads back what it recorded.

#include "card_model.h"

#include <QStringList>

#include <cstdint>

namespace fixture {

// Installs `machine` as the simulated PC, binds the card functions to it in-process and records
// waits in its trace instead of sleeping.
void UseMachine(sim::TMachine machine);

// A machine with the given cards of the model (and nothing else) at indices 0, 1, ...
sim::TMachine MachineWith(std::vector<sim::TCard> cards);

sim::TCard &Card(uint32_t index);

QStringList Trace();
void ClearTrace();
// Rule breaches the simulated card saw (a register of a closed card, a code out of range...).
QStringList Violations();
bool AnyCardOpen();

// After each test: the simulated card saw no breach of its rules and no card is left open, in
// the library or in the program's own mark.
void VerifyCardsLeftClean();

// Expected trace lines, in the simulated library's own wording.
namespace expect {
QString CardsInSystem(bool failed = false);
QString Identify(sim::TFunction function, uint32_t card, bool failed = false);
QString Open(uint32_t card, bool failed = false);
QString Close(uint32_t card);
QString Bar11(uint32_t card, bool failed = false);
QString Bar13(uint32_t card, bool failed = false);
QString Write(uint32_t card, uint32_t offset, uint32_t value);
QString Read(uint32_t card, uint32_t offset);
QString Write13(uint32_t card, uint32_t offset, uint32_t value);
QString Read13(uint32_t card, uint32_t offset);
QString Sleep(uint32_t milliseconds);

// DID, BUS and SLOT of one card.
QStringList Identification(uint32_t card);
// What discovery does with one card of the model once identified: open ... close.
QStringList ReadIdentification(uint32_t card);
// The card operation frame around `body`.
QStringList Frame(uint32_t card, const QStringList &body, bool secondRegion = false);
} // namespace expect

} // namespace fixture
