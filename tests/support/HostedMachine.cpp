/*
 * Turns a simulated machine into scenario text, points the card host at it through environment
 * variables, and reads the resulting calls back from a trace file. The constructor writes the
 * scenario and sets the variables, so it has to run before Bind, whose host inherits them. From
 * then on the library's calls and the program's own waits go to one trace file, which is parsed
 * afresh on each query. Trace and Violations split those lines by their "breach: " prefix, and
 * ClearTrace only moves the point where Trace starts.
 */
#include "HostedMachine.h"

#include "CardLock.h"
#include "ProcessEnvironment.h"
#include "TestCardLock.h"
#include "card_host.h"
#include "misbehaviour.h"
#include "wait.h"
#include "zavel_ox952.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include "Utf16.h"
#endif

namespace fixture {

namespace fs = std::filesystem;

namespace {

// The trace file the program's waits go to while a hosted machine is bound.
std::string waitsTracePath;

// Serves as the sleep hook, which has no machine object to ask, so the path comes from
// waitsTracePath. The stream is opened for appending and closed again on each wait, so the line is
// in the file before the program goes on. The leading "program 0" fills the process and time
// columns that Lines strips.
void RecordWaitInTraceFile(uint32_t milliseconds)
{
    // The program waits between calls, never during one: the line falls where the wait was made.
    std::ofstream(fs::u8path(waitsTracePath), std::ios::app)
        << "program 0 "
        << sim::Describe({sim::TFunction::Sleep, sim::NoCard, sim::TRegion::None, 0, milliseconds})
        << "\n";
}

std::string Hex(uint32_t value)
{
    // The longest result, "0xFFFFFFFF", takes 11 characters with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

// A 16-byte text field of the identification block, without its padding, quoted.
std::string IdentField(const sim::TCard &card, int firstByte)
{
    std::string text(card.IdentBlock.begin() + firstByte, card.IdentBlock.begin() + firstByte + 16);
    // For a field of nothing but spaces find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // the whole text is erased and "" is written.
    text.erase(text.find_last_not_of(' ') + 1);
    return "\"" + text + "\"";
}

std::string Codes(const std::array<uint8_t, sim::RoutingRegisters> &codes)
{
    std::string text;
    // Each code brings its own leading space, so the result follows a keyword directly: codes 1,
    // 0, 2 after "routing" begin "routing 1 0 2".
    for (uint8_t code : codes)
        text += " " + std::to_string(code);
    return text;
}

std::string MisbehaviourLine(const sim::TMisbehaviour &misbehaviour)
{
    const std::string function = sim::FunctionName(misbehaviour.Function);
    const std::string call = " call=" + std::to_string(misbehaviour.Call);
    // Hang and Exit have wordings of their own; the remaining kinds share the "fault" line below,
    // told apart by their name.
    switch (misbehaviour.Kind) {
    case sim::TMisbehaviourKind::Hang:
        return "hang " + function + call;
    case sim::TMisbehaviourKind::Exit:
        return "exit " + function + " status=" + std::to_string(misbehaviour.ExitStatus) + call;
    default:
        break;
    }
    return "fault " + function + " kind=" + sim::MisbehaviourName(misbehaviour.Kind) + call;
}

} // namespace

std::string ScenarioText(const sim::TMachine &machine)
{
    std::string text;
    for (const sim::TCard &card : machine.Cards) {
        // The text fields are 16 bytes each and lie back to back: serial at 944, info3 at 960,
        // info2 at 976, info1 at 992. The lines that follow for this card carry no index, so they
        // must stay directly after its "card" line.
        text += "card " + Hex(card.DeviceId) + " bus=" + std::to_string(card.Bus) +
                " slot=" + std::to_string(card.Slot) + " serial=" + IdentField(card, 944) +
                " info1=" + IdentField(card, 992) + " info2=" + IdentField(card, 976) +
                " info3=" + IdentField(card, 960) + "\n";
        text += "routing" + Codes(card.Routing) + "\n";
        // Written only where it differs from the routing, so a scenario without this line means
        // both hold the same codes.
        if (card.Eeprom != card.Routing)
            text += "eeprom" + Codes(card.Eeprom) + "\n";
        if (card.RestartControl != 0)
            text += "control " + Hex(card.RestartControl) + "\n";
        if (!card.WritesRefused.empty()) {
            text += "refuse-writes";
            for (uint32_t offset : card.WritesRefused)
                text += " " + Hex(offset);
            text += "\n";
        }
        if (card.EepromIgnoresStore)
            text += "eeprom-ignores-store\n";
    }
    for (const sim::TFailure &failure : machine.Failures)
        text += "fail " + std::string(sim::FunctionName(failure.Function)) +
                " card=" + std::to_string(failure.Card) +
                " from=" + std::to_string(failure.FromCall) + "\n";
    for (const sim::TMisbehaviour &misbehaviour : machine.Misbehaviours)
        text += MisbehaviourLine(misbehaviour) + "\n";
    for (const sim::TSlowdown &slowdown : machine.Slowdowns)
        text += "slow " + std::string(sim::FunctionName(slowdown.Function)) +
                " from=" + std::to_string(slowdown.FromCall) +
                " ms=" + std::to_string(slowdown.Milliseconds) + "\n";
    return text;
}

// tracePath is built from folder, so folder must stay declared before it in the class.
THostedMachine::THostedMachine(const sim::TMachine &machine)
    : tracePath((folder.Path() / "calls.trace").u8string())
{
    platform::UseTestCardLock();
    fs::remove_all(fs::u8path(platform::TCardLock::MarksName()));
    // The stream is a temporary, so the scenario is flushed and closed at the end of this
    // statement, before a host can be started to read it.
    std::ofstream(folder.Path() / "cards.scenario") << ScenarioText(machine);
    SetVariable("ZAVEL_OX952_SIM_SCENARIO", (folder.Path() / "cards.scenario").u8string());
    SetVariable("ZAVEL_OX952_SIM_STATE", (folder.Path() / "cards.state").u8string());
    SetVariable("ZAVEL_OX952_SIM_TRACE", tracePath);
}

THostedMachine::~THostedMachine()
{
    // The folder member is removed only after this body has run, so the binding and the host go
    // first, while their files still exist.
    zavel_ox952::Unbind();
    zavel_ox952::ForgetCardHost();
    platform::SetSleepHook(nullptr);
    fs::remove_all(fs::u8path(platform::TCardLock::MarksName()));
}

bool THostedMachine::Bind(zavel_ox952::TBindFailure &bound)
{
    // The path is set before the hook that reads it. It is shared by the whole process, so waits
    // go to the trace of the machine bound last.
    waitsTracePath = tracePath;
    platform::SetSleepHook(&RecordWaitInTraceFile);
    return zavel_ox952::BindHostedLibrary(bound);
}

// Drops the first two words of each line and keeps the rest with its inner spaces: "program 0 X y"
// gives "X y". A trace file that does not exist yet gives no lines.
TLines THostedMachine::Lines() const
{
    TLines lines;
    std::ifstream file(fs::u8path(tracePath));
    for (std::string text; std::getline(file, text);) {
        // "<process> <time> <call>"
        std::istringstream words(text);
        std::string process, time, call;
        words >> process >> time;
        std::getline(words >> std::ws, call);
        // A trace with Windows line ends would otherwise leave a carriage return on the call and
        // fail every comparison.
        if (!call.empty() && call.back() == '\r')
            call.pop_back();
        lines.push_back(call);
    }
    return lines;
}

TLines THostedMachine::Trace() const
{
    const TLines lines = Lines();
    TLines calls;
    // The index counts raw lines, breaches included, as ClearTrace does, so breaches may be
    // filtered out only after skipping. With five lines cleared, one of them a breach, the next
    // call is at index 5; filtering first would put it at 4 and lose it.
    for (size_t line = cleared; line < lines.size(); ++line)
        if (lines[line].rfind("breach: ", 0) != 0)
            calls.push_back(lines[line]);
    return calls;
}

void THostedMachine::ClearTrace()
{
    cleared = Lines().size();
}

// Looks at the whole file, so breaches from before a ClearTrace are still reported. The 8 cut off
// is the length of "breach: ".
TLines THostedMachine::Violations() const
{
    TLines breaches;
    for (const std::string &line : Lines())
        if (line.rfind("breach: ", 0) == 0)
            breaches.push_back(line.substr(8));
    return breaches;
}

} // namespace fixture
