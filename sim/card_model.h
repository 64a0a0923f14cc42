#pragma once

// A software model of a PC with cards of the library's family. The whole machine is one struct;
// the exported C functions (zavel_ox952_sim.cpp) only forward here.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sim {

enum class TFunction
{
    CardsInSystem,
    Card_DID,
    Card_BUS,
    Card_SLOT,
    Open,
    Close,
    BAR11_BaseAdr,
    BAR13_BaseAdr,
    MemWrite,
    MemRead,
    Sleep,
};

const char *FunctionName(TFunction function);

// Which register region a base belongs to.
enum class TRegion
{
    None,
    Bar11,
    Bar13,
};

// One recorded call. Card is the card a register base belongs to (NoCard if none does).
struct TCall
{
    TFunction Function;
    uint32_t Card = 0;
    TRegion Region = TRegion::None;
    uint32_t Offset = 0;
    uint32_t Value = 0;
    uint32_t Result = 0;
    // A call that misbehaved (misbehaviour.h): what it did instead of returning.
    const char *Misbehaved = nullptr;
};

std::string Describe(const TCall &call);

constexpr uint32_t NoCard = 0xFFFFFFFFu;
constexpr uint32_t ModelDeviceId = 0x0401;
constexpr int IdentBlockSize = 1024;
constexpr int RoutingRegisters = 6;
// The most cards one machine holds: more than a PC has slots for, and few enough for every
// card's region bases to stay apart (Bar11Base, Bar13Base).
constexpr uint32_t MaxCards = 256;

struct TCard
{
    uint32_t DeviceId = ModelDeviceId;
    uint32_t Bus = 0;
    uint32_t Slot = 0;
    std::array<uint8_t, IdentBlockSize> IdentBlock{};
    // Live routing registers and their EEPROM copy; each holds one byte (a connector code).
    std::array<uint8_t, RoutingRegisters> Routing{};
    std::array<uint8_t, RoutingRegisters> Eeprom{};
    uint32_t RestartControl = 0;
    // Reads of byte-wide registers carry these bits above the register's byte.
    uint32_t ReadUpperBits = 0xA5A5A500u;
    // First-region registers that take no write, as on a card whose driver or bus is broken:
    // MemWrite reports a failure and the register keeps its value.
    std::set<uint32_t> WritesRefused;
    // An EEPROM that takes the store command and stores nothing, as a worn or write-protected one
    // does: the command reports no failure, and the EEPROM keeps what it held.
    bool EepromIgnoresStore = false;

    // Run-time state.
    bool Open = false;
    int IdentStep = 0;      // progress of the identification port set-up sequence
    int IdentPosition = -1; // next block byte to deliver, -1 while the port is not set up
    int Restarts = 0;
};

// Fail `Function` for `Card` from its `FromCall`-th call on (1 = every call). CardsInSystem
// takes no card, so Card is ignored for it.
struct TFailure
{
    TFunction Function;
    uint32_t Card = 0;
    uint32_t FromCall = 1;
};

// What a call of the maker's library may do instead of returning: fault as a library does without
// its driver, or never return, or end the process that loaded it (misbehaviour.h). All but
// HandledAccessViolation end the call; that one the library gets over itself, and the call goes on.
enum class TMisbehaviourKind
{
    AccessViolation,
    PrivilegedInstruction,
    IllegalInstruction,
    DivideByZero,
    InPageError,
    Noncontinuable,
    Hang,
    StackOverflow,
    FailFast,
    Exit,
    HandledAccessViolation,
};

// `Function`'s `Call`-th call in the process (1 = the first), whatever card it is for, does `Kind`.
struct TMisbehaviour
{
    TFunction Function;
    uint32_t Call = 1;
    TMisbehaviourKind Kind = TMisbehaviourKind::AccessViolation;
    // The process's exit status, for Exit: 0 to 255, which both systems pass on unchanged.
    uint32_t ExitStatus = 3;
};

// Every call of `Function` from its `FromCall`-th in the process on waits `Milliseconds` before
// doing its work, as a library does behind a slow bus or a driver that keeps it waiting.
struct TSlowdown
{
    TFunction Function;
    uint32_t FromCall = 1;
    uint32_t Milliseconds = 0;
};

struct TMachine;

// Keeps the cards' routing, EEPROM and restart control beyond the process (state_keeper.h), so
// every program that opens a card sees one card, as in a real PC.
class TKeeper
{
public:
    virtual ~TKeeper() = default;
    // Brings the cards' kept values up to date with what was kept last.
    virtual void Refresh(TMachine &machine) = 0;
    // Applies `change` to the cards' latest kept values and keeps the outcome.
    virtual void Change(TMachine &machine, const std::function<void()> &change) = 0;
    // Marks `card` open by this process until LetGo or the process's end; false when another
    // process has it open.
    virtual bool Claim(uint32_t card) = 0;
    virtual void LetGo(uint32_t card) = 0;
};

struct TMachine
{
    std::vector<TCard> Cards;
    std::vector<TFailure> Failures;
    std::vector<TMisbehaviour> Misbehaviours;
    std::vector<TSlowdown> Slowdowns;
    // What the library's shutdown code does when the process that loaded the library ends:
    // AccessViolation or Hang. Armed only where the library read the machine from its scenario
    // itself (shutdown_code.h).
    std::optional<TMisbehaviourKind> AtShutdown;
    // A machine whose configuration could not be read: every call fails.
    bool Broken = false;
    // Takes every change of a card's routing, EEPROM or restart control; none for a machine that
    // lives only in the process.
    std::shared_ptr<TKeeper> Keeper;
    std::string ScenarioId;
    // Off for the library the program binds, where nobody reads the trace.
    bool Recording = true;
    // Takes each call's trace line as it happens, for a trace kept outside the process
    // (ZAVEL_OX952_SIM_TRACE); none by default.
    std::function<void(const std::string &line)> TraceSink;

    // What happened, for the tests.
    std::vector<TCall> Trace;
    std::vector<std::string> Violations;
    std::map<std::pair<TFunction, uint32_t>, uint32_t> CallCounts;
    std::map<TFunction, uint32_t> MisbehaviourCounts; // every function's calls so far
};

// Region bases: distinct and non-zero for every card up to MaxCards.
uint32_t Bar11Base(uint32_t card);
uint32_t Bar13Base(uint32_t card);

// A card with its identification block: 16-byte text fields padded with spaces, the rest 0xFF.
TCard MakeCard(uint32_t deviceId, uint32_t bus, uint32_t slot, const std::string &serialNo,
               const std::string &info1 = "VLM-3307Q", const std::string &info2 = "SIMULATED",
               const std::string &info3 = "REV 1.0");
void PutIdentField(TCard &card, int firstByte, const std::string &text);
void SetRouting(TCard &card, std::array<uint8_t, RoutingRegisters> codes);

// The machine the program sees when started by scripts/run.sh: a card of another model at index 0
// and two of the VLM-3307Q at 1 and 2.
TMachine DefaultMachine();

// The one simulated machine. Until Reset is called, the library configures it on its first call
// (see environment.h).
TMachine &Machine();
void Reset(TMachine machine);
bool IsConfigured();

// Records a wait in the trace instead of sleeping (installed as the wait hook by tests).
void RecordSleep(uint32_t milliseconds);

// Counts a call of `function` and waits as long as the slowdowns that reach that call say; where
// a misbehaviour names the call, records it in the trace and does it, returning only from one
// the library handles itself. Each exported function asks first.
void Misbehave(TFunction function);

// The library's behaviour.
uint32_t CardsInSystem(uint32_t *count);
uint32_t CardDID(uint32_t card, uint32_t *id);
uint32_t CardBUS(uint32_t card, uint32_t *bus);
uint32_t CardSLOT(uint32_t card, uint32_t *slot);
uint32_t Open(uint32_t card, uint32_t mode);
uint32_t Close(uint32_t card);
uint32_t BAR11BaseAdr(uint32_t card, uint32_t *base, uint32_t *second);
uint32_t BAR13BaseAdr(uint32_t card, uint32_t *base, uint32_t *second);
uint32_t MemWrite(uint32_t base, uint32_t offset, uint32_t value);
uint32_t MemRead(uint32_t base, uint32_t offset);

} // namespace sim
