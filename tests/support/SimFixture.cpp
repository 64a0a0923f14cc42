/*
 * Installs a simulated machine in the test's own process, routes the program's card calls to it
 * and turns what it recorded into text lines. UseMachine comes first in a case: it resets the
 * simulation, binds the card functions, then redirects waits and the card lock. The trace and
 * state functions read that one shared machine. The expect functions build calls by hand and put
 * them through the same sim::Describe as the recorded ones, so expected and actual traces compare
 * as plain strings.
 */
#include "SimFixture.h"

#include "TestCardLock.h"
#include "Unit1.h"
#include "shared_library.h"
#include "sim_entry_points.h"
#include "wait.h"
#include "zavel_ox952.h"

#include <cstdio>
#include <cstdlib>

namespace fixture {

namespace {

[[noreturn]] void Stop(const std::string &why)
{
    // Goes to standard error and aborts, because a wrong binding would make the results of the
    // following cases meaningless.
    std::fprintf(stderr, "VLM_CASES_LIBRARY: %s\n", why.c_str());
    std::abort();
}

// Each function called so far was called as `convention` (VLM_CASES_CONVENTION), where given.
void CheckObservedConventions()
{
    const char *expected = std::getenv("VLM_CASES_CONVENTION");
    if (!expected || !*expected)
        return;
    // Functions not called yet have no convention to compare, so they pass.
    for (const zavel_ox952::TObservedFunction &function : zavel_ox952::ObservedConventions())
        if (function.Convention != expected && function.Convention != "not yet called")
            Stop(function.ExportName + " was called as " + function.Convention + ", not " +
                 expected);
}

// The simulated card in this process, called directly or, when VLM_CASES_LIBRARY names a
// forwarding library (tests/binding/forwarding_library.cpp), through that library as the program
// calls the maker's.
void BindSimulatedCard()
{
    const char *path = std::getenv("VLM_CASES_LIBRARY");
    if (!path || !*path) {
        zavel_ox952::Bind(sim::EntryPoints());
        return;
    }
    // Runs at each UseMachine before any new binding, so it judges the calls made by the cases
    // before this one.
    CheckObservedConventions();
    // Loaded once while it stays bound: the forwarding goes on to the same functions.
    static std::string boundPath;
    // All three must hold to skip the load: something is bound, it came from a library with export
    // names rather than from direct entry points, and it is the same path.
    if (zavel_ox952::IsBound() && !zavel_ox952::BoundExportNames().empty() && boundPath == path)
        return;
    boundPath = path;
    std::string error;
    if (!zavel_ox952::BindLibraryFile(path, error))
        Stop(error);
    // This second handle serves only to find ForwardCardCallsTo and hand it the simulated card's
    // functions; the calls themselves go through the binding made above.
    zavel_ox952::TLibrary library = zavel_ox952::OpenLibrary(path, error);
    void *forward = library ? zavel_ox952::FindExport(library, "ForwardCardCallsTo") : nullptr;
    if (!forward)
        Stop(std::string(path) + " is no forwarding library");
    const zavel_ox952::TEntryPoints entryPoints = sim::EntryPoints();
    reinterpret_cast<void (*)(const zavel_ox952::TEntryPoints *)>(forward)(&entryPoints);
    zavel_ox952::CloseLibrary(library);
}

} // namespace

// Takes the left side by value, so sums can be chained without changing a named operand. TLines is
// a plain std::vector, so argument lookup does not search this namespace: code outside fixture
// needs a using declaration, and another operator+ declared in expect would hide this one there.
TLines operator+(TLines first, const TLines &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

void UseMachine(sim::TMachine machine)
{
    // Nothing stands in front of a library bound in this process, so a call that faults, hangs or
    // ends the process would end the tests: a library that misbehaves runs in the card host
    // (HostedMachine.h), as in the programs.
    if (!machine.Misbehaviours.empty()) {
        std::fprintf(stderr, "UseMachine: a misbehaving library runs in the card host "
                             "(THostedMachine), never in the tests' own process\n");
        std::abort();
    }
    // The machine is moved from here, so any check of it has to come earlier.
    sim::Reset(std::move(machine));
    BindSimulatedCard();
    platform::SetSleepHook(&sim::RecordSleep);
    // The tests' own lock, and back to it after a case that moved it.
    platform::UseTestCardLock();
}

sim::TMachine MachineWith(std::vector<sim::TCard> cards)
{
    sim::TMachine machine;
    machine.Cards = std::move(cards);
    return machine;
}

// Gives a reference into the live machine, so a test can change the card between calls. An index
// past the last card throws std::out_of_range.
sim::TCard &Card(uint32_t index)
{
    return sim::Machine().Cards.at(index);
}

TLines Trace()
{
    TLines lines;
    for (const sim::TCall &call : sim::Machine().Trace)
        lines.push_back(sim::Describe(call));
    return lines;
}

// Violations are kept, so a breach made before the clearing still shows in CardsLeftUnclean.
void ClearTrace()
{
    sim::Machine().Trace.clear();
}

TLines Violations()
{
    return sim::Machine().Violations;
}

bool AnyCardOpen()
{
    for (const sim::TCard &card : sim::Machine().Cards)
        if (card.Open)
            return true;
    return false;
}

std::string CardsLeftUnclean()
{
    std::string unclean;
    for (const std::string &violation : Violations())
        unclean += "breach: " + violation + "\n";
    // The simulated card's state and the program's own mark are checked separately, as either can
    // be left set without the other.
    if (AnyCardOpen())
        unclean += "a simulated card is still open\n";
    if (CardOpen)
        unclean += "the program still marks a card open\n";
    return unclean;
}

std::string TraceDifference(const TLines &actual, const TLines &expected)
{
    size_t line = 0;
    while (line < actual.size() && line < expected.size() && actual[line] == expected[line])
        ++line;
    if (line == actual.size() && line == expected.size())
        return "the traces are the same";
    auto at = [line](const TLines &lines) {
        return line < lines.size() ? "'" + lines[line] + "'" : std::string("(end)");
    };
    return "traces part at line " + std::to_string(line) + " of " + std::to_string(actual.size()) +
           " (expected " + std::to_string(expected.size()) + "): got " + at(actual) +
           ", expected " + at(expected);
}

namespace expect {

namespace {
constexpr uint32_t Failed = 1;

std::string Line(sim::TCall call)
{
    return sim::Describe(call);
}
} // namespace

std::string CardsInSystem(bool failed)
{
    // The fields are function, card, region, offset, value and status; the last is what tells a
    // failed call from a successful one.
    return Line({sim::TFunction::CardsInSystem, 0, sim::TRegion::None, 0, 0, failed ? Failed : 0});
}

std::string Identify(sim::TFunction function, uint32_t card, bool failed)
{
    return Line({function, card, sim::TRegion::None, 0, 0, failed ? Failed : 0});
}

std::string Open(uint32_t card, bool failed)
{
    return Line({sim::TFunction::Open, card, sim::TRegion::None, 0, 0, failed ? Failed : 0});
}

std::string Close(uint32_t card, bool failed)
{
    return Line({sim::TFunction::Close, card, sim::TRegion::None, 0, 0, failed ? Failed : 0});
}

std::string Bar11(uint32_t card, bool failed)
{
    return Identify(sim::TFunction::BAR11_BaseAdr, card, failed);
}

std::string Bar13(uint32_t card, bool failed)
{
    return Identify(sim::TFunction::BAR13_BaseAdr, card, failed);
}

std::string Write(uint32_t card, uint32_t offset, uint32_t value)
{
    return Line({sim::TFunction::MemWrite, card, sim::TRegion::Bar11, offset, value});
}

std::string Read(uint32_t card, uint32_t offset)
{
    return Line({sim::TFunction::MemRead, card, sim::TRegion::Bar11, offset});
}

std::string Write13(uint32_t card, uint32_t offset, uint32_t value)
{
    return Line({sim::TFunction::MemWrite, card, sim::TRegion::Bar13, offset, value});
}

std::string Read13(uint32_t card, uint32_t offset)
{
    return Line({sim::TFunction::MemRead, card, sim::TRegion::Bar13, offset});
}

std::string Sleep(uint32_t milliseconds)
{
    // A wait belongs to no card, hence NoCard; the milliseconds travel in the value field, just as
    // the hosted trace describes its waits.
    return Line({sim::TFunction::Sleep, sim::NoCard, sim::TRegion::None, 0, milliseconds});
}

TLines Identification(uint32_t card)
{
    return {Identify(sim::TFunction::Card_DID, card), Identify(sim::TFunction::Card_BUS, card),
            Identify(sim::TFunction::Card_SLOT, card)};
}

// Gives 1033 lines: eight to open and prepare, 1024 reads of the same offset 0x310, and the close.
// The order is part of the expectation, since traces are compared line by line.
TLines ReadIdentification(uint32_t card)
{
    TLines lines{Open(card), Bar11(card),           Read(card, 0x3F8),     Write(card, 0x320, 1),
                 Sleep(10),  Write(card, 0x314, 0), Write(card, 0x318, 0), Write(card, 0x31C, 3)};
    for (int i = 0; i < 1024; ++i)
        lines.push_back(Read(card, 0x310));
    lines.push_back(Close(card));
    return lines;
}

namespace {
// Indexed by slot, four bytes apart: slot 0 is at 0x280 and slot 5 at 0x294. The functions below
// take their slot order from this table.
const uint32_t RoutingOffsets[] = {0x280, 0x284, 0x288, 0x28C, 0x290, 0x294};
}

TLines ReadRouting(uint32_t card)
{
    TLines lines;
    for (uint32_t offset : RoutingOffsets)
        lines.push_back(Read(card, offset));
    return lines;
}

// Gives 18 lines: six clears, six codes and six reads. The clears are a full pass of their own, so
// no code is written while another slot still holds its old one.
TLines PutBack(uint32_t card, const std::array<uint8_t, 6> &codes)
{
    TLines lines;
    for (uint32_t offset : RoutingOffsets)
        lines.push_back(Write(card, offset, 0));
    for (size_t slot = 0; slot < codes.size(); ++slot)
        lines.push_back(Write(card, RoutingOffsets[slot], codes[slot]));
    return lines + ReadRouting(card);
}

TLines PutRouting(uint32_t card, const std::array<uint8_t, 6> &codes)
{
    // Six reads before the 18 lines of PutBack, 24 in all.
    return ReadRouting(card) + PutBack(card, codes);
}

// The read goes to the register the command was written to, after a wait of 10 ms.
TLines EepromCommand(uint32_t card, uint32_t command)
{
    return {Write(card, 0x2C0, command), Sleep(10), Read(card, 0x2C0)};
}

// secondRegion changes only which base address is asked for. The body is taken as it stands, so
// its lines must already be built with Write13 and Read13 for that region.
TLines Frame(uint32_t card, const TLines &body, bool secondRegion)
{
    return TLines{Open(card), secondRegion ? Bar13(card) : Bar11(card)} + body +
           TLines{Close(card)};
}

} // namespace expect

} // namespace fixture
