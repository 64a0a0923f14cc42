// A call of the card library that faults, in discovery, in a read and in a write, each way a
// library without its driver faults: the call ends, and with it the card host the library runs
// in; the library is called no more in the run (no card is closed either), the window says why in
// one box, and it still answers and closes. Each row is a subcase of its own, "a read,
// access-violation", to run alone.

#include "CardLock.h"
#include "CaseSupport.h"
#include "HostedMachine.h"

#include <chrono>
#include <cstdlib>
#include <regex>

using namespace fixture;
using namespace cases;
using sim::TFunction;
using sim::TMisbehaviourKind;

namespace {

struct TFault
{
    TMisbehaviourKind Kind;
    const char *Trace;     // the simulated library's trace line for it
    const char *Exception; // as the box names it
};

// Under an emulated processor (qemu-i386, VLM_CPU_EMULATED) Windows learns of a faulting
// instruction only what the emulator tells it, which is not always what the processor would: there
// the four faults of an instruction are checked as some named hardware exception.
bool RaisedByInstruction(TMisbehaviourKind kind)
{
    return kind != TMisbehaviourKind::InPageError && kind != TMisbehaviourKind::Noncontinuable;
}

bool CpuEmulated()
{
    const char *emulated = std::getenv("VLM_CPU_EMULATED");
    return emulated && *emulated;
}

// The box's exception, as `fault` names it or, emulated, as a hardware exception.
bool SameException(const std::string &told, const TFault &fault)
{
    if (CpuEmulated() && RaisedByInstruction(fault.Kind))
        return std::regex_match(told,
                                std::regex("Výjimka EXCEPTION_[A-Z_]+ \\(0xC0[0-9A-F]{6}\\)"));
    return told == fault.Exception;
}

// What each does: the exception Windows raises, or the signal Linux sends.
const TFault Faults[] = {
#ifdef _WIN32
    {TMisbehaviourKind::AccessViolation, "access-violation",
     "Výjimka EXCEPTION_ACCESS_VIOLATION (0xC0000005)"},
    {TMisbehaviourKind::PrivilegedInstruction, "privileged-instruction",
     "Výjimka EXCEPTION_PRIV_INSTRUCTION (0xC0000096)"},
    {TMisbehaviourKind::IllegalInstruction, "illegal-instruction",
     "Výjimka EXCEPTION_ILLEGAL_INSTRUCTION (0xC000001D)"},
    {TMisbehaviourKind::DivideByZero, "divide-by-zero",
     "Výjimka EXCEPTION_INT_DIVIDE_BY_ZERO (0xC0000094)"},
    {TMisbehaviourKind::InPageError, "in-page-error",
     "Výjimka EXCEPTION_IN_PAGE_ERROR (0xC0000006)"},
    {TMisbehaviourKind::Noncontinuable, "noncontinuable", "Výjimka 0xE0564C4D"},
#else
    {TMisbehaviourKind::AccessViolation, "access-violation", "Signál SIGSEGV (11)"},
    {TMisbehaviourKind::PrivilegedInstruction, "privileged-instruction", "Signál SIGSEGV (11)"},
    {TMisbehaviourKind::IllegalInstruction, "illegal-instruction", "Signál SIGILL (4)"},
    {TMisbehaviourKind::DivideByZero, "divide-by-zero", "Signál SIGFPE (8)"},
    {TMisbehaviourKind::InPageError, "in-page-error", "Signál SIGBUS (7)"},
    {TMisbehaviourKind::Noncontinuable, "noncontinuable", "Signál SIGBUS (7)"},
#endif
};

// Another model at 0, the model at 1.
sim::TMachine FaultMachine()
{
    sim::TMachine machine =
        MachineWith({sim::MakeCard(OtherModel, 2, 4, "OTHER"), sim::MakeCard(Model, 3, 5, "SN-1")});
    sim::SetRouting(machine.Cards[1], {1, 2, 0, 0, 3, 4});
    return machine;
}

struct TPlace
{
    const char *Name;      // the row's, with the fault's
    const char *Operation; // "discovery", or the button pressed after it
    TFunction Function;    // that faults
    uint32_t Call;         // its call that faults, counted from the operation's start
    TLines Before;         // the operation's calls before the faulting one
};

// Calls of `function` among `lines`, as the simulated library counts them for its misbehaviours.
uint32_t CallsOf(TFunction function, const TLines &lines)
{
    const std::string head = std::string(sim::FunctionName(function)) + "(";
    uint32_t calls = 0;
    for (const std::string &line : lines)
        calls += line.rfind(head, 0) == 0 ? 1 : 0;
    return calls;
}

} // namespace

// The library runs in the card host, as in the programs: the fault ends the host, never the
// window, and the program learns of it from the host's end.
TEST_CASE("a call that faults ends the library's use: one box, no further call, the window goes on")
{
    const TLines discoveredBefore =
        TLines{expect::CardsInSystem()} + expect::Identification(0) + expect::Identification(1);
    const TLines discovered = discoveredBefore + expect::ReadIdentification(1);
    const TPlace places[] = {
        // The second byte of the identification block.
        {"discovery", "discovery", TFunction::MemRead, 3,
         discoveredBefore + TLines{expect::Open(1), expect::Bar11(1), expect::Read(1, 0x3F8),
                                   expect::Write(1, 0x320, 1), expect::Sleep(10),
                                   expect::Write(1, 0x314, 0), expect::Write(1, 0x318, 0),
                                   expect::Write(1, 0x31C, 3), expect::Read(1, 0x310)}},
        // The third routing register.
        {"a read",
         "Button1",
         TFunction::MemRead,
         3,
         {expect::Open(1), expect::Bar11(1), expect::Read(1, 0x280), expect::Read(1, 0x284)}},
        // The second register cleared before the routing is written.
        {"a write", "Button2", TFunction::MemWrite, 2,
         TLines{expect::Open(1), expect::Bar11(1)} + expect::ReadRouting(1) +
             TLines{expect::Write(1, 0x280, 0)}},
    };
    for (const TPlace &place : places)
        for (const TFault &fault : Faults) {
            const std::string row = std::string(place.Name) + ", " + fault.Trace;
            SUBCASE(row.c_str())
            {
                const bool discovery = std::string(place.Operation) == "discovery";
                // The host's library counts a function's calls from its start: after discovery's
                // for a button's operation.
                const uint32_t before = discovery ? 0 : CallsOf(place.Function, discovered);
                sim::TMachine machine = FaultMachine();
                machine.Misbehaviours.push_back({place.Function, before + place.Call, fault.Kind});
                THostedMachine hosted(machine);
                zavel_ox952::TBindFailure bound;
                REQUIRE_MESSAGE(hosted.Bind(bound), bound.Error);
                auto window = OpenForm1();
                std::vector<int> routingBefore = window->Routing();
                if (!discovery) {
                    REQUIRE(window->Outcome() == TOutcomeKind::Done);
                    const TLines discoveryTrace = hosted.Trace();
                    REQUIRE_MESSAGE(discoveryTrace == discovered,
                                    TraceDifference(discoveryTrace, discovered));
                    hosted.ClearTrace();
                    window->Click(place.Operation);
                }

                const std::string function =
                    place.Function == TFunction::MemRead ? "MemRead" : "MemWrite";
                const TLines expected = place.Before + TLines{function + " -> " + fault.Trace};
                const TLines trace = hosted.Trace();
                CHECK_MESSAGE(trace == expected, TraceDifference(trace, expected));
                CHECK(window->Status() == LibraryError);
                CHECK(window->Outcome() == TOutcomeKind::LibraryError);
                const TFormOutcome &outcome = window->Form().LastOutcome();
                REQUIRE(outcome.CallFailure);
                const zavel_ox952::TBindFailure &failure = outcome.CallFailure->Failure;
                CHECK(failure.Kind == zavel_ox952::TBindFailureKind::LibraryFault);
                CHECK(failure.Function == "OX952_" + function);
                CHECK_FALSE(failure.LibraryEndedProcess);
                CHECK(std::regex_match(failure.FaultAddress, std::regex("[^+ ]+\\+0x[0-9A-F]+")));

                const std::vector<std::string> boxes = window->Boxes();
                REQUIRE(boxes.size() == 1u);
                CHECK(boxes[0] == outcome.CallFailure->Text);
                const std::string head = "Knihovna karty " + bound.Library +
                                         " selhala ve funkci OX952_" + function + ".\n\n";
                REQUIRE(boxes[0].rfind(head, 0) == 0);
                const size_t at = boxes[0].find(" na adrese " + failure.FaultAddress + ". ");
                REQUIRE(at != std::string::npos);
                CHECK(SameException(boxes[0].substr(head.size(), at - head.size()), fault));
                CHECK(boxes[0].find("Program knihovnu v tomto běhu už nevolá. Zkontrolujte "
                                    "ovladač karty") != std::string::npos);
                // No card from a block whose reads failed; lists as they were.
                if (discovery)
                    CHECK(window->Cards().empty());
                else
                    CHECK(window->Routing() == routingBefore);
                CHECK_FALSE(CardOpen);
                // A card operation the library's end cut short stays marked for the next program
                // (which this one is not); discovery marks none.
                {
                    const platform::TCardLock lock(std::chrono::milliseconds(0));
                    const std::vector<platform::TCardLock::TMark> marks =
                        platform::TCardLock::LiveMarks();
                    if (discovery)
                        CHECK(marks.empty());
                    else {
                        REQUIRE(marks.size() == 1u);
                        CHECK(marks[0].Card.Serial == "SN-1");
                        CHECK(marks[0].Work == (place.Function == TFunction::MemRead
                                                    ? platform::TCardLock::TWork::Read
                                                    : platform::TCardLock::TWork::Write));
                    }
                }

                // It answers every button, and calls nothing; no second box.
                hosted.ClearTrace();
                window->SelectCard(0);
                for (const char *button : CardButtons) {
                    window->Click(button);
                    CHECK(window->Status() == LibraryError);
                }
                CHECK(window->Boxes().size() == 1u);
                window->CloseBox();
                CHECK_FALSE(window->IsShown());
                const TLines after = hosted.Trace();
                CHECK_MESSAGE(after.empty(), TraceDifference(after, TLines{}));
                CHECK(hosted.Violations().empty());
            }
        }
}
