// A failure of every library call that reports a status, at every point of discovery and of
// each card operation; and card data of every shape.

#include "CaseSupport.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace fixture;
using namespace cases;
using sim::TFunction;

namespace {

using TCodes = std::array<uint8_t, 6>;

// Another model at 0 and 2, the model at 1 and 3; operations work on the card at index 3.
sim::TMachine SweepMachine()
{
    sim::TMachine machine =
        MachineWith({sim::MakeCard(OtherModel, 1, 1, "X0"), sim::MakeCard(Model, 2, 2, "SN-1"),
                     sim::MakeCard(OtherModel, 3, 3, "X2"), sim::MakeCard(Model, 4, 4, "SN-3")});
    sim::SetRouting(machine.Cards[3], {0, 0, 1, 2, 3, 4});
    return machine;
}

const char *const Operations[] = {"discovery", "Button1", "Button2",
                                  "Button4",   "Button5", "Button6"};

bool ReportsStatus(TFunction function)
{
    return function != TFunction::Close && function != TFunction::MemWrite &&
           function != TFunction::MemRead && function != TFunction::Sleep;
}

struct TRun
{
    std::unique_ptr<TFormDriver> window;
    size_t operationStart = 0; // where the operation's calls begin in the trace
    std::vector<int> routingBefore;
};

// Runs `operation` on a fresh window; the window stays open for checks.
TRun Run(const std::string &operation, sim::TMachine machine)
{
    UseMachine(std::move(machine));
    TRun run;
    run.window = OpenForm1();
    if (operation != "discovery") {
        run.operationStart = sim::Machine().Trace.size();
        run.window->SelectCard(1);
        run.routingBefore = run.window->Routing();
        run.window->Click(operation);
    }
    return run;
}

// A clean run of an operation: its calls name the rows of the sweep and give each its trace.
struct TCleanRun
{
    std::vector<sim::TCall> calls;
    TLines trace;
    size_t operationStart = 0;
};

// Each row runs the sweep's case from its top, and every row needs the names of all rows: the
// clean runs are made on the first, and kept.
const TCleanRun &CleanRun(const char *operation)
{
    static std::map<std::string, TCleanRun> made;
    const auto found = made.find(operation);
    if (found != made.end())
        return found->second;
    TRun clean = Run(operation, SweepMachine());
    TCleanRun &run = made[operation];
    run.calls = sim::Machine().Trace;
    run.trace = Trace();
    run.operationStart = clean.operationStart;
    return run;
}

// The list position the window shows for a routing register byte, written out independently
// of the program's own table.
int ShownPosition(uint8_t byte)
{
    static const std::map<uint8_t, int> positions{{0, 0}, {1, 3}, {2, 4}, {3, 1}, {4, 2}};
    const auto found = positions.find(byte);
    return found == positions.end() ? -1 : found->second;
}

} // namespace

// Everything up to the failing call as in a clean run, the failing call, and nothing after it
// but closing a card it had just opened.
TEST_CASE("a failure of any status call at any point")
{
    int injected = 0;
    for (const char *operation : Operations) {
        const TCleanRun &clean = CleanRun(operation);
        const std::vector<sim::TCall> &cleanCalls = clean.calls;
        const TLines &cleanTrace = clean.trace;

        std::map<std::pair<TFunction, uint32_t>, uint32_t> seen;
        for (size_t position = 0; position < cleanCalls.size(); ++position) {
            const sim::TCall &call = cleanCalls[position];
            const uint32_t ordinal = ++seen[{call.Function, call.Card}];
            if (position < clean.operationStart || !ReportsStatus(call.Function))
                continue;
            ++injected;
            // The name without the call's arguments, whose commas a --subcase filter splits at.
            const std::string name = std::string(operation) + ": " +
                                     sim::FunctionName(call.Function) + " card " +
                                     std::to_string(call.Card) + " #" + std::to_string(ordinal);
            SUBCASE(name.c_str())
            {
                const std::string row = std::string(operation) + ": " + sim::Describe(call) + " #" +
                                        std::to_string(ordinal);
                CAPTURE(row);
                sim::TMachine machine = SweepMachine();
                machine.Failures.push_back({call.Function, call.Card, ordinal});
                TRun failed = Run(operation, machine);

                TLines expected(cleanTrace.begin(), cleanTrace.begin() + long(position));
                REQUIRE(sim::Machine().Trace.size() > position);
                const sim::TCall &failing = sim::Machine().Trace[position];
                CHECK(failing.Result != 0u);
                expected.push_back(sim::Describe(failing));
                if (call.Function == TFunction::BAR11_BaseAdr ||
                    call.Function == TFunction::BAR13_BaseAdr)
                    expected.push_back(expect::Close(call.Card));
                CHECK_TRACE(expected);
                CHECK(failed.window->Status() == LibraryError);
                CHECK(failed.window->Outcome() == TOutcomeKind::LibraryError);

                if (std::string(operation) == "discovery") {
                    // The cards whose identification was read before the failure stay listed.
                    size_t listed = 0;
                    for (size_t i = 0; i + 1 < expected.size(); ++i)
                        listed += expected[i].rfind("Close", 0) == 0;
                    CHECK(failed.window->Cards().size() == listed);
                    CHECK(failed.window->SelectedCard() == (listed > 0 ? 0 : -1));
                } else {
                    CHECK(failed.window->Routing() == failed.routingBefore);
                }
                CHECK_CARDS_LEFT_CLEAN();
            }
        }
    }
    SUBCASE("the rows inject at least 27 failures")
    {
        MESSAGE("library failures injected: " << injected);
        CHECK(injected >= 27);
    }
}

// Any byte in a routing register, under any upper bits: codes select their entries, anything
// else leaves the list empty, and a write then is refused before any library call.
// Over the rows each register holds every byte value once. The first two always hold the same
// byte and the other four the four bytes after it, so a write after the read ends each way:
// refused for a connector both lists choose, refused for a list with no choice, and made.
TEST_CASE("every byte value in the routing registers")
{
    const int offsets[6] = {0, 0, 1, 2, 3, 4};
    // The outcome each row's write ends in, as the row checks it: each row runs the case from its
    // top, so what the rows reach is counted from the table, not from the windows.
    std::map<TOutcomeKind, int> reached;
    std::mt19937 random(3307);
    for (int value = 0; value < 256; ++value) {
        TCodes bytes;
        for (int slot = 0; slot < 6; ++slot)
            bytes[slot] = uint8_t(value + offsets[slot]);
        // Drawn for every row on every run, so that each row has the same bits whichever runs.
        const uint32_t upperBits = uint32_t(random()) & 0xFFFFFF00u;
        std::vector<int> expected;
        for (uint8_t byte : bytes)
            expected.push_back(ShownPosition(byte));
        std::multiset<int> chosen;
        for (int position : expected)
            if (position > 0)
                chosen.insert(position);
        const bool conflict = std::set<int>(chosen.begin(), chosen.end()).size() != chosen.size();
        const bool empty = std::count(expected.begin(), expected.end(), -1) > 0;
        ++reached[conflict ? TOutcomeKind::Conflict
                           : (empty ? TOutcomeKind::NothingChosen : TOutcomeKind::Done)];

        SUBCASE(("value " + std::to_string(value)).c_str())
        {
            CAPTURE(value);
            sim::TCard card = sim::MakeCard(Model, 1, 1, "SN");
            card.Routing = bytes;
            card.ReadUpperBits = upperBits;
            UseMachine(MachineWith({card}));
            auto window = OpenForm1();

            window->Click("Button1");
            CHECK(window->Routing() == expected);

            ClearTrace();
            window->Click("Button2");
            if (conflict || empty) {
                CHECK_TRACE(TLines{});
                CHECK(window->Status() == (conflict ? Conflict : NothingChosen));
                CHECK(window->Outcome() ==
                      (conflict ? TOutcomeKind::Conflict : TOutcomeKind::NothingChosen));
                CHECK(Card(0).Routing == bytes);
            } else {
                CHECK(window->Status() == "Aktuální nastavení zapsáno");
                CHECK(window->Outcome() == TOutcomeKind::Done);
                // Every byte was a code, so the card holds them again.
                CHECK(Card(0).Routing == bytes);
            }
            // Only the first two lists can share a connector: the rest hold other bytes.
            if (conflict)
                CHECK(DescribedConflicts(window->Form().LastOutcome().Refusal.Conflicts) ==
                      DescribedConflicts({{expected[0], {0, 1}}}));
            CHECK_CARDS_LEFT_CLEAN();
        }
    }
    SUBCASE("the rows reach every outcome")
    {
        MESSAGE("writes refused for a conflict: " << reached[TOutcomeKind::Conflict]
                                                  << ", for no choice: "
                                                  << reached[TOutcomeKind::NothingChosen]
                                                  << ", made: " << reached[TOutcomeKind::Done]);
        CHECK(reached[TOutcomeKind::Conflict] > 0);
        CHECK(reached[TOutcomeKind::NothingChosen] > 0);
        CHECK(reached[TOutcomeKind::Done] > 0);
    }
}

// Identification blocks of every shape give a well-formed list entry and readable table texts.
TEST_CASE("identification blocks of every shape")
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> blocks;
    for (int value = 0; value < 256; ++value)
        blocks.push_back({"all " + std::to_string(value), std::vector<uint8_t>(1024, value)});
    std::mt19937 random(952);
    for (int i = 0; i < 32; ++i) {
        std::vector<uint8_t> block(1024);
        for (uint8_t &byte : block)
            byte = uint8_t(random());
        blocks.push_back({"random " + std::to_string(i), block});
    }
    const std::string prefix = "VLM-3307Q (Index=0, BUS=300, SLOT=70000, sn. ";
    for (const auto &named : blocks) {
        const std::string &name = named.first;
        const std::vector<uint8_t> &block = named.second;
        SUBCASE(name.c_str())
        {
            sim::TCard card = sim::MakeCard(Model, 300, 70000, "");
            std::copy(block.begin(), block.end(), card.IdentBlock.begin());
            UseMachine(MachineWith({card}));
            auto window = OpenForm1();

            const std::vector<std::string> listed = window->Cards();
            REQUIRE(listed.size() == 1u);
            const std::string &entry = listed[0];
            REQUIRE(entry.size() >= prefix.size() + 1);
            CHECK(entry.compare(0, prefix.size(), prefix) == 0);
            CHECK(entry.back() == ')');
            const std::string serial =
                entry.substr(prefix.size(), entry.size() - prefix.size() - 1);
            REQUIRE(serial.size() <= 16u);
            // Each character is its byte where that is printable, a dot where not.
            for (size_t i = 0; i < serial.size(); ++i) {
                const uint8_t byte = block[944 + i];
                CHECK(serial[i] == (byte >= 0x20 && byte <= 0x7F ? char(byte) : '.'));
            }
            CHECK((serial.empty() || serial.back() != ' '));
            for (const std::string *text : {&CardTable[0].SerialNo, &CardTable[0].Info1,
                                            &CardTable[0].Info2, &CardTable[0].Info3}) {
                CHECK(text->size() <= 16u);
                for (char c : *text)
                    CHECK((uint8_t(c) >= 0x20 && uint8_t(c) <= 0x7F));
            }
            CHECK(window->Status() == "Ok");
            CHECK(window->Outcome() == TOutcomeKind::Done);
            CHECK_CARDS_LEFT_CLEAN();
        }
    }
}
