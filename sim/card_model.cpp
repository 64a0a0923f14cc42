/*
 * Simulates the cards and their register regions on one shared machine, and checks how the caller
 * uses them. A caller opens a card, asks for a region's base and passes that base to MemWrite or
 * MemRead, where Map finds the card again and the offset selects the register. Each library call
 * ends in Record, which feeds the trace, while misuse goes to Violation as well as, or instead of,
 * a failed result. Changes to routing, EEPROM and restart control pass through Change, so that a
 * keeper can share them with other processes.
 */
#include "card_model.h"

#include "misbehaviour.h"

#include <cstdio>

namespace sim {

namespace {

// Trace, violations and call counts live in here too, so replacing the machine also clears the
// history.
TMachine machine = DefaultMachine();
bool configured = false;

// Status codes the simulated library reports.
constexpr uint32_t Ok = 0;
constexpr uint32_t ErrorNoSuchCard = 1;
constexpr uint32_t ErrorNotOpen = 2;
constexpr uint32_t ErrorAlreadyOpen = 3;
constexpr uint32_t ErrorBadArgument = 4;
constexpr uint32_t ErrorInjected = 0x100;

// Registers of the first region.
constexpr uint32_t RoutingFirst = 0x280;
constexpr uint32_t RoutingLast = 0x294;
constexpr uint32_t EepromCommand = 0x2C0;
constexpr uint32_t IdentData = 0x310;
constexpr uint32_t IdentSetup1 = 0x314;
constexpr uint32_t IdentSetup2 = 0x318;
constexpr uint32_t IdentSetup3 = 0x31C;
constexpr uint32_t IdentArm = 0x320;
constexpr uint32_t IdentStatus = 0x3F8;
// Register of the second region.
constexpr uint32_t RestartControl = 6;
constexpr uint32_t RestartBit = 0x10;

constexpr uint32_t Bar11Size = 0x400;
constexpr uint32_t Bar13Size = 0x10;

void Violation(const std::string &what)
{
    machine.Violations.push_back(what);
    // Seen from another process too.
    if (machine.TraceSink)
        machine.TraceSink("breach: " + what);
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Call this last, once Result and Value are final: the call is copied into the trace and described
// to the sink as it stands. Returning the result lets callers end with it.
uint32_t Record(TCall call)
{
    if (machine.Recording)
        machine.Trace.push_back(call);
    if (machine.TraceSink)
        machine.TraceSink(Describe(call));
    return call.Result;
}

// A change to what the card keeps goes through the keeper, which applies it to the latest kept
// values, so another program's change in between is not undone.
void Change(const std::function<void()> &change)
{
    if (machine.Keeper)
        machine.Keeper->Change(machine, change);
    else
        change();
}

// Counts the call and tells whether an injected failure applies to it.
bool Injected(TFunction function, uint32_t card)
{
    // A broken machine fails before anything is counted, so its CallCounts do not advance.
    if (machine.Broken)
        return true;
    // Counted per function and card. With FromCall 3 the first two calls for that card pass, and
    // the third and all later ones fail.
    const uint32_t count = ++machine.CallCounts[{function, card}];
    for (const TFailure &failure : machine.Failures) {
        const bool sameCard = function == TFunction::CardsInSystem || failure.Card == card;
        if (failure.Function == function && sameCard && count >= failure.FromCall)
            return true;
    }
    return false;
}

// An index past the last card is a violation as well as a null result, so callers only have to
// choose the status code.
TCard *Find(uint32_t card, TFunction function)
{
    if (card < machine.Cards.size())
        return &machine.Cards[card];
    Violation(std::string(FunctionName(function)) + " asked for card " + std::to_string(card) +
              ", which does not exist");
    return nullptr;
}

// Shared by the three identity queries; the member pointer says which field to deliver. Injection
// is tested before the lookup, so an injected failure reports no violation for a missing card. On
// failure *out keeps what it held.
uint32_t Identify(TFunction function, uint32_t card, uint32_t *out, uint32_t TCard::*field)
{
    TCall call{function, card};
    if (Injected(function, card))
        call.Result = ErrorInjected;
    else if (TCard *found = Find(card, function))
        *out = found->*field;
    else
        call.Result = ErrorNoSuchCard;
    return Record(call);
}

// Both base queries need an open card and write their outputs only on success. The second output
// is the region's size, 0x400 or 0x10. The lookup comes before the injection test, so a missing
// card is reported even when a failure is injected.
uint32_t BaseAdr(TFunction function, uint32_t card, uint32_t *base, uint32_t *second)
{
    TCall call{function, card};
    TCard *found = Find(card, function);
    if (Injected(function, card)) {
        call.Result = ErrorInjected;
    } else if (!found) {
        call.Result = ErrorNoSuchCard;
    } else if (!found->Open) {
        Violation(std::string(FunctionName(function)) + " on card " + std::to_string(card) +
                  ", which is not open");
        call.Result = ErrorNotOpen;
    } else {
        const bool first = function == TFunction::BAR11_BaseAdr;
        *base = first ? Bar11Base(card) : Bar13Base(card);
        *second = first ? Bar11Size : Bar13Size;
    }
    return Record(call);
}

// Finds the open card and region a register base belongs to.
TCard *Map(TCall &call, uint32_t base)
{
    // Cleared first, because callers start with card 0 and an unknown base would otherwise be
    // described as that card's.
    call.Card = NoCard;
    for (uint32_t card = 0; card < machine.Cards.size(); ++card) {
        // Only the exact start of a region matches; an address inside it, such as the base plus 4,
        // belongs to no card. The offset has to be passed separately.
        if (base == Bar11Base(card) || base == Bar13Base(card)) {
            call.Card = card;
            call.Region = base == Bar11Base(card) ? TRegion::Bar11 : TRegion::Bar13;
        }
    }
    if (call.Card == NoCard) {
        Violation(Describe(call) + ": base " + Hex(base) + " belongs to no card");
        return nullptr;
    }
    TCard &card = machine.Cards[call.Card];
    if (!card.Open) {
        Violation(Describe(call) + ": the card is not open");
        return nullptr;
    }
    return &card;
}

// Six registers lie four bytes apart: 0x280 is index 0, 0x28C is index 3 and 0x294 is index 5. An
// offset between them, such as 0x282, is rejected, so RoutingIndex stays within the array once
// this has returned true.
bool IsRoutingRegister(uint32_t offset)
{
    return offset >= RoutingFirst && offset <= RoutingLast && (offset - RoutingFirst) % 4 == 0;
}

int RoutingIndex(uint32_t offset)
{
    return static_cast<int>((offset - RoutingFirst) / 4);
}

void ResetIdentPort(TCard &card)
{
    card.IdentStep = 0;
    card.IdentPosition = -1;
}

// The identification port delivers the block only after the set-up writes, in this order.
void WriteIdentSetup(TCard &card, const TCall &call)
{
    struct TStep
    {
        uint32_t Offset;
        uint32_t Value;
    };
    // IdentStep is the number of steps already accepted, and so also the index of the next one
    // expected.
    static const TStep steps[] = {
        {IdentArm, 1}, {IdentSetup1, 0}, {IdentSetup2, 0}, {IdentSetup3, 3}};
    // Arming is accepted at any time and starts the sequence over, even halfway through reading
    // the block.
    if (call.Offset == IdentArm && call.Value == 1) {
        card.IdentStep = 1;
        card.IdentPosition = -1;
        return;
    }
    // With all four steps done the index would run past the table, so it falls back to 0; the test
    // below rejects that case anyway.
    const TStep &expected = steps[card.IdentStep < 4 ? card.IdentStep : 0];
    if (card.IdentStep == 0 || card.IdentStep >= 4 || call.Offset != expected.Offset ||
        call.Value != expected.Value) {
        Violation(Describe(call) + ": out of the identification port's set-up sequence");
        ResetIdentPort(card);
        return;
    }
    // The fourth accepted write makes the block readable from byte 0.
    if (++card.IdentStep == 4)
        card.IdentPosition = 0;
}

void WriteBar11(TCard &card, const TCall &call)
{
    if (IsRoutingRegister(call.Offset)) {
        // A code above 4 is reported, but the write still goes through and keeps the low byte.
        if (call.Value > 4)
            Violation(Describe(call) + ": connector codes run from 0 to 4");
        Change([&] { card.Routing[RoutingIndex(call.Offset)] = static_cast<uint8_t>(call.Value); });
    } else if (call.Offset == EepromCommand) {
        // Command 1 stores the live routing in the EEPROM, and command 2 loads it back. Both copy
        // all six registers at once.
        if (call.Value == 1) {
            if (!card.EepromIgnoresStore)
                Change([&] { card.Eeprom = card.Routing; });
        } else if (call.Value == 2)
            Change([&] { card.Routing = card.Eeprom; });
        else
            Violation(Describe(call) + ": the EEPROM command register takes 1 or 2");
    } else if (call.Offset == IdentArm || call.Offset == IdentSetup1 ||
               call.Offset == IdentSetup2 || call.Offset == IdentSetup3) {
        WriteIdentSetup(card, call);
    } else {
        Violation(Describe(call) + ": no writable register there");
    }
}

uint32_t ReadBar11(TCard &card, const TCall &call)
{
    // Callers have to mask the low byte: with the default upper bits, code 3 reads as 0xA5A5A503.
    if (IsRoutingRegister(call.Offset))
        return card.ReadUpperBits | card.Routing[RoutingIndex(call.Offset)];
    if (call.Offset == EepromCommand || call.Offset == IdentStatus)
        return card.ReadUpperBits; // idle
    if (call.Offset == IdentData) {
        if (card.IdentPosition < 0) {
            Violation(Describe(call) + ": the identification port is not set up");
            return card.ReadUpperBits | 0xFF;
        }
        const uint8_t byte = card.IdentBlock[card.IdentPosition];
        // Each read advances by one byte. After byte 1023 the port closes, so reading the block
        // again takes the whole set-up sequence.
        if (++card.IdentPosition == IdentBlockSize)
            ResetIdentPort(card);
        return card.ReadUpperBits | byte;
    }
    Violation(Describe(call) + ": no readable register there");
    return 0xFFFFFFFFu;
}

// Setting the restart bit holds the card in reset; clearing it again restarts the card, which
// reloads its routing from the EEPROM.
void WriteRestartControl(TCard &card, uint32_t value)
{
    Change([&] {
        // Read inside the change, so it reflects the latest kept value, even if another process
        // set the bit. Writing 0x10 and then 0 restarts the card once; writing 0 to a card that is
        // not held restarts nothing.
        const bool wasHeld = card.RestartControl & RestartBit;
        card.RestartControl = value;
        if (wasHeld && !(value & RestartBit)) {
            card.Routing = card.Eeprom;
            ResetIdentPort(card);
            ++card.Restarts;
        }
    });
}

} // namespace

const char *FunctionName(TFunction function)
{
    switch (function) {
    case TFunction::CardsInSystem:
        return "CardsInSystem";
    case TFunction::Card_DID:
        return "Card_DID";
    case TFunction::Card_BUS:
        return "Card_BUS";
    case TFunction::Card_SLOT:
        return "Card_SLOT";
    case TFunction::Open:
        return "Open";
    case TFunction::Close:
        return "Close";
    case TFunction::BAR11_BaseAdr:
        return "BAR11_BaseAdr";
    case TFunction::BAR13_BaseAdr:
        return "BAR13_BaseAdr";
    case TFunction::MemWrite:
        return "MemWrite";
    case TFunction::MemRead:
        return "MemRead";
    case TFunction::Sleep:
        return "Sleep";
    }
    return "?";
}

// Gives the text of one trace line, which Violation messages also start with. A misbehaving call
// shows what it did in place of arguments, as it has no result.
std::string Describe(const TCall &call)
{
    const std::string name = FunctionName(call.Function);
    if (call.Misbehaved)
        return name + " -> " + call.Misbehaved;
    std::string text;
    switch (call.Function) {
    case TFunction::CardsInSystem:
        text = name;
        break;
    case TFunction::Open:
        text = name + "(" + std::to_string(call.Card) + ", " + std::to_string(call.Value) + ")";
        break;
    case TFunction::MemWrite:
    case TFunction::MemRead: {
        // Map sets card and region together, so a region is named only where a card was found.
        const std::string where = call.Card == NoCard
                                      ? std::string("unmapped")
                                      : "card " + std::to_string(call.Card) +
                                            (call.Region == TRegion::Bar11 ? " BAR11" : " BAR13");
        text = name + "(" + where + " +" + Hex(call.Offset);
        if (call.Function == TFunction::MemWrite)
            text += ", " + Hex(call.Value);
        return text + ")";
    }
    case TFunction::Sleep:
        return name + "(" + std::to_string(call.Value) + ")";
    default:
        text = name + "(" + std::to_string(call.Card) + ")";
        break;
    }
    return call.Result == Ok ? text : text + " -> failed";
}

// Each card's regions lie one stride apart within their own range; the first range must end
// before the second begins, or a card's first region lands on another card's second.
constexpr uint32_t Bar11First = 0xD0000000u;
constexpr uint32_t Bar13First = 0xD8000000u;
constexpr uint32_t BaseStride = 0x10000u;
static_assert(Bar11First + MaxCards * BaseStride <= Bar13First, "region bases would collide");
static_assert(Bar11Size <= BaseStride && Bar13Size <= BaseStride, "regions would overlap");

// Card 1 starts at 0xD0010000. Even 256 cards end at 0xD1000000, well below the second range.
uint32_t Bar11Base(uint32_t card)
{
    return Bar11First + card * BaseStride;
}

uint32_t Bar13Base(uint32_t card)
{
    return Bar13First + card * BaseStride;
}

// Text beyond 16 characters is cut off, and shorter text is padded with spaces. The caller must
// leave 16 bytes after firstByte within the block.
void PutIdentField(TCard &card, int firstByte, const std::string &text)
{
    for (int i = 0; i < 16; ++i)
        card.IdentBlock[firstByte + i] =
            i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
}

// Sets both copies alike, so a restart or an EEPROM load brings back the same codes until
// something changes them.
void SetRouting(TCard &card, std::array<uint8_t, RoutingRegisters> codes)
{
    card.Routing = codes;
    card.Eeprom = codes;
}

TCard MakeCard(uint32_t deviceId, uint32_t bus, uint32_t slot, const std::string &serialNo,
               const std::string &info1, const std::string &info2, const std::string &info3)
{
    TCard card;
    card.DeviceId = deviceId;
    card.Bus = bus;
    card.Slot = slot;
    // Filled before the fields are written, or it would wipe them out. The four fields take bytes
    // 944 to 1007.
    card.IdentBlock.fill(0xFF);
    PutIdentField(card, 944, serialNo);
    PutIdentField(card, 960, info3);
    PutIdentField(card, 976, info2);
    PutIdentField(card, 992, info1);
    return card;
}

TMachine DefaultMachine()
{
    TMachine defaults;
    TCard other = MakeCard(0x0402, 2, 4, "SIM-OTHER", "OTHER MODEL");
    TCard first = MakeCard(ModelDeviceId, 3, 5, "SIM-0001");
    TCard second = MakeCard(ModelDeviceId, 3, 6, "SIM-0002");
    SetRouting(first, {1, 2, 0, 0, 3, 4});
    SetRouting(second, {0, 0, 3, 4, 1, 2});
    defaults.Cards = {other, first, second};
    return defaults;
}

TMachine &Machine()
{
    return machine;
}

// Marks the machine as configured, so the library's first call leaves this one in place.
void Reset(TMachine replacement)
{
    machine = std::move(replacement);
    configured = true;
}

bool IsConfigured()
{
    return configured;
}

// The duration goes into Value, where Describe looks for it: a wait of 10 is traced as Sleep(10).
void RecordSleep(uint32_t milliseconds)
{
    Record({TFunction::Sleep, NoCard, TRegion::None, 0, milliseconds});
}

void Misbehave(TFunction function)
{
    // Separate from CallCounts: this counts a function's calls across all cards, and calls on a
    // broken machine too.
    const uint32_t call = ++machine.MisbehaviourCounts[function];
    // Slowdowns add up: two that both reach this call wait one after the other.
    for (const TSlowdown &slowdown : machine.Slowdowns)
        if (slowdown.Function == function && call >= slowdown.FromCall)
            Wait(slowdown.Milliseconds);
    for (const TMisbehaviour &misbehaviour : machine.Misbehaviours)
        if (misbehaviour.Function == function && misbehaviour.Call == call) {
            // Recorded before it is done, since most kinds never come back to record anything.
            TCall record{function, NoCard};
            record.Misbehaved = MisbehaviourName(misbehaviour.Kind);
            Record(record);
            DoMisbehave(misbehaviour.Kind, misbehaviour.ExitStatus);
        }
}

uint32_t CardsInSystem(uint32_t *count)
{
    TCall call{TFunction::CardsInSystem};
    // The count is per machine, so card 0 serves as the fixed key.
    if (Injected(TFunction::CardsInSystem, 0))
        call.Result = ErrorInjected;
    else
        *count = static_cast<uint32_t>(machine.Cards.size());
    return Record(call);
}

uint32_t CardDID(uint32_t card, uint32_t *id)
{
    return Identify(TFunction::Card_DID, card, id, &TCard::DeviceId);
}

uint32_t CardBUS(uint32_t card, uint32_t *bus)
{
    return Identify(TFunction::Card_BUS, card, bus, &TCard::Bus);
}

uint32_t CardSLOT(uint32_t card, uint32_t *slot)
{
    return Identify(TFunction::Card_SLOT, card, slot, &TCard::Slot);
}

// A failed open leaves the card's state and the keeper's claim untouched. Mode must be 0; any
// other value is a violation and a bad argument.
uint32_t Open(uint32_t card, uint32_t mode)
{
    TCall call{TFunction::Open, card, TRegion::None, 0, mode};
    TCard *found = Find(card, TFunction::Open);
    if (Injected(TFunction::Open, card)) {
        call.Result = ErrorInjected;
    } else if (!found) {
        call.Result = ErrorNoSuchCard;
    } else if (mode != 0) {
        Violation("Open(" + std::to_string(card) + ") with mode " + std::to_string(mode));
        call.Result = ErrorBadArgument;
    } else if (found->Open) {
        Violation("Open(" + std::to_string(card) + ") while the card is already open");
        call.Result = ErrorAlreadyOpen;
    } else {
        // Another program working on the same card at once is a breach too; the card still
        // opens, as the keeper keeps both programs' changes.
        if (machine.Keeper && !machine.Keeper->Claim(card))
            Violation("Open(" + std::to_string(card) + ") while another process has the card open");
        found->Open = true;
        // Another program may have changed the card since this one last looked.
        if (machine.Keeper)
            machine.Keeper->Refresh(machine);
    }
    return Record(call);
}

// Only a successful close gives up the claim; after an injected failure the card stays open and
// claimed.
uint32_t Close(uint32_t card)
{
    TCall call{TFunction::Close, card};
    TCard *found = Find(card, TFunction::Close);
    if (Injected(TFunction::Close, card)) {
        call.Result = ErrorInjected;
    } else if (!found) {
        call.Result = ErrorNoSuchCard;
    } else if (!found->Open) {
        Violation("Close(" + std::to_string(card) + ") while the card is not open");
        call.Result = ErrorNotOpen;
    } else {
        found->Open = false;
        // A half-done set-up or a partly read block does not survive closing, so the next user has
        // to arm the port again.
        ResetIdentPort(*found);
        if (machine.Keeper)
            machine.Keeper->LetGo(card);
    }
    return Record(call);
}

uint32_t BAR11BaseAdr(uint32_t card, uint32_t *base, uint32_t *second)
{
    return BaseAdr(TFunction::BAR11_BaseAdr, card, base, second);
}

uint32_t BAR13BaseAdr(uint32_t card, uint32_t *base, uint32_t *second)
{
    return BaseAdr(TFunction::BAR13_BaseAdr, card, base, second);
}

// An unknown base, a closed card or an unwritable offset is recorded as a violation while the
// result stays Ok. Only a refused first-region register returns a failure.
uint32_t MemWrite(uint32_t base, uint32_t offset, uint32_t value)
{
    TCall call{TFunction::MemWrite, 0, TRegion::None, offset, value};
    if (TCard *card = Map(call, base)) {
        if (call.Region == TRegion::Bar11 && card->WritesRefused.count(offset))
            call.Result = ErrorInjected;
        else if (call.Region == TRegion::Bar11)
            WriteBar11(*card, call);
        else if (offset == RestartControl)
            WriteRestartControl(*card, value);
        else
            Violation(Describe(call) + ": no writable register there");
    }
    return Record(call);
}

uint32_t MemRead(uint32_t base, uint32_t offset)
{
    TCall call{TFunction::MemRead, 0, TRegion::None, offset};
    // Also the answer when no open card matches or the offset has no register, as there is no
    // status to return.
    uint32_t value = 0xFFFFFFFFu;
    if (TCard *card = Map(call, base)) {
        if (call.Region == TRegion::Bar11)
            value = ReadBar11(*card, call);
        else if (offset == RestartControl)
            value = card->RestartControl;
        else
            Violation(Describe(call) + ": no readable register there");
    }
    // Stored before recording, so the trace entry holds the value that was read, although Describe
    // leaves it out.
    call.Value = value;
    Record(call);
    return value;
}

} // namespace sim
