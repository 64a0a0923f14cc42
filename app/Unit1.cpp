#include "Unit1.h"

#include "CardLock.h"
#include "IdentText.h"
#include "LibraryFailureText.h"
#include "Routing.h"
#include "wait.h"
#include "zavel_ox952.h"

#include <utility>

using namespace zavel_ox952;

std::array<TDiagData, CardTableSize> CardTable;
uint32_t CardsInSystem = 0;
uint32_t CardNo = 0;
bool CardOpen = false;
uint32_t OpenCardIndex = 0;
uint32_t RegionBase = 0;

namespace {

// The status texts, each for one outcome.
const char *const LibraryErrorText = "Chyba knihovny Zavel_OX952";
const char *const CardLockErrorText = "Zámek karet nelze získat: ";
const char *const DiscoveryDone = "Ok";
const char *const NoCardAtAllText = "Nenalezena žádná karta";
const char *const NoCardOfModelText = "Nenalezena karta VLM-3307Q";
const char *const ReadDone = "Aktuální nastavení načteno";
const char *const WriteDone = "Aktuální nastavení zapsáno";
const char *const ReloadDone = "Nastavení z EEPROM načteno";
const char *const StoreDone = "Nastavení do EEPROM zapsáno";
const char *const RestartDone = "Karta restartována";
const char *const UnchangedText = "Beze změny, nic nezapsáno";
const char *const ConflictText = "Chyba - nelze přiřadit stejný konektor na více UART";
const char *const NothingChosenText = "Chyba - u některého UART není vybráno připojení";
const char *const NotTakenText = "Karta nastavení nepřijala";
const char *const RestoredText = ", vráceno předchozí nastavení";
const char *const NotRestoredText = " a předchozí nastavení nelze vrátit";
const char *const EepromNotTakenText = "EEPROM nastavení nepřijala";
const char *const RunsChosenText = ", karta běží se zvoleným nastavením";
const char *const DiffersText = "; jinak než zvoleno: ";

constexpr uint32_t ModelDeviceId = 0x0401;
constexpr int IdentBlockSize = 1024;

// Identification block fields.
constexpr int SerialNoField = 944;
constexpr int Info3Field = 960;
constexpr int Info2Field = 976;
constexpr int Info1Field = 992;

// First region registers.
constexpr uint32_t IdentStatusRegister = 0x3F8;
constexpr uint32_t IdentArmRegister = 0x320;
constexpr uint32_t IdentSetupRegister1 = 0x314;
constexpr uint32_t IdentSetupRegister2 = 0x318;
constexpr uint32_t IdentSetupRegister3 = 0x31C;
constexpr uint32_t IdentDataRegister = 0x310;
constexpr uint32_t EepromCommandRegister = 0x2C0;
constexpr uint32_t EepromStore = 1;
constexpr uint32_t EepromReload = 2;

// Second region.
constexpr uint32_t RestartControlRegister = 6;
constexpr uint32_t RestartBits = 0x30;
constexpr uint32_t RestartHold = 0x30; // bits 4 and 5
constexpr uint32_t RestartRun = 0x20;  // bit 5 alone

constexpr uint32_t CardWait = 10;
constexpr uint32_t CloseWait = 1;

// A call shorter than this leaves the status line as it is.
constexpr std::chrono::milliseconds WaitingShownAfter{300};

uint32_t ReadRegister(uint32_t offset)
{
    return OX952_MemRead(RegionBase, offset);
}

void WriteRegister(uint32_t offset, uint32_t value)
{
    OX952_MemWrite(RegionBase, offset, value);
}

bool LibraryStopped()
{
    TBindFailure failure;
    return CallsStopped(failure);
}

constexpr int SlotCount = static_cast<int>(RoutingSlots.size());

} // namespace

// Marks a handler that calls the card library, from its start to its end.
class TForm1::TBusy
{
public:
    TBusy(TForm1 &form, bool discovering) : form(form)
    {
        form.busy = true;
        form.discovering = discovering;
        form.handlerBegan = std::chrono::steady_clock::now();
        form.waitingFor.clear();
    }
    ~TBusy()
    {
        form.busy = false;
        form.discovering = false;
    }
    TBusy(const TBusy &) = delete;
    TBusy &operator=(const TBusy &) = delete;

private:
    TForm1 &form;
};

TForm1::TForm1(TForm1Controls &controls) : controls(controls)
{
    WaitWith(this);
}

TForm1::~TForm1()
{
    WaitWith(nullptr);
}

std::string TForm1::WaitingText(const std::string &function)
{
    return "Čeká se na knihovnu karty (" + function + ")";
}

void TForm1::StillWaiting(const char *function, std::chrono::milliseconds waited)
{
    if (waited >= WaitingShownAfter && function[0] && waitingFor != function) {
        waitingFor = function;
        SetStatus(WaitingText(function));
    }
    controls.KeepAlive(discovering &&
                       std::chrono::steady_clock::now() - handlerBegan >= ShowWindowAfter);
}

void TForm1::SetStatus(const std::string &text)
{
    controls.SetStatusText(text);
}

TFormOutcome TForm1::Report(TOutcomeKind kind, const std::string &status, TRoutingCheck refusal)
{
    lastOutcome = TFormOutcome{};
    lastOutcome.Kind = kind;
    lastOutcome.Status = status;
    lastOutcome.Refusal = std::move(refusal);
    lastOutcome.Warning = std::move(warning);
    warning.clear();
    if (!status.empty())
        SetStatus(status);
    return lastOutcome;
}

TFormOutcome TForm1::LibraryError(const TFailedCall &failedCall)
{
    Report(TOutcomeKind::LibraryError, LibraryErrorText);
    lastOutcome.FailedCall = failedCall;
    TBindFailure failure;
    if (!stoppedBefore && CallsStopped(failure))
        lastOutcome.CallFailure = TLibraryCallFailure{failure, LibraryFailureText(failure)};
    return lastOutcome;
}

void TForm1::HandlerBegins()
{
    stoppedBefore = LibraryStopped();
}

std::string TForm1::InterruptedHolderText(const platform::TCardLock::TMark &mark)
{
    using TWork = platform::TCardLock::TWork;
    const char *work = "";
    switch (mark.Work) {
    case TWork::Read:
        work = "čtení nastavení";
        break;
    case TWork::Write:
        work = "zápis nastavení";
        break;
    case TWork::EepromReload:
        work = "načtení z EEPROM";
        break;
    case TWork::EepromStore:
        work = "zápis do EEPROM";
        break;
    case TWork::Restart:
        work = "restart karty";
        break;
    }
    const std::string card = mark.Card.Serial.empty()
                                 ? "s indexem " + std::to_string(mark.Card.Index)
                                 : mark.Card.Serial;
    return "Předchozí program skončil uprostřed práce s kartou " + card + " (" + work +
           "). Zkontrolujte nastavení karty.";
}

std::string TForm1::MarkNotKeptText(const std::string &reason)
{
    return "Přerušení práce s kartou nelze zaznamenat: " + reason;
}

std::vector<std::string> TForm1::LockNotices()
{
    std::vector<std::string> notices;
    for (const platform::TCardLock::TMark &mark : platform::TCardLock::TakeInterruptedNotice())
        notices.push_back(InterruptedHolderText(mark));
    if (const std::string reason = platform::TCardLock::TakeMarkFailureNotice(); !reason.empty())
        notices.push_back(MarkNotKeptText(reason));
    return notices;
}

// Just after the lock was taken: the marks of operations other programs left unfinished, and
// whether this program can leave its own. One notice a line.
void TForm1::NoteInterruptedHolder()
{
    for (const std::string &notice : LockNotices())
        warning += (warning.empty() ? "" : "\n") + notice;
}

TFormOutcome TForm1::CardLockRefused(const platform::TCardLock &lock)
{
    if (lock.Outcome() == platform::TCardLock::TOutcome::Busy)
        return Report(TOutcomeKind::CardBusy, CardBusyStatus);
    return Report(TOutcomeKind::CardLockFailed, CardLockErrorText + lock.Error());
}

void TForm1::FormClose()
{
    // A card left open by a call that stopped the library stays so: it is called no more.
    if (CardOpen && LibraryStopped())
        CardOpen = false;
    if (CardOpen) {
        const TBusy handler(*this, false);
        CardOpen = false;
        platform::Sleep(CloseWait);
        OX952_Close(OpenCardIndex);
    }
}

// "Konec" closes the window as its close box does, so FormClose runs on the way.
void TForm1::Button3Click()
{
    controls.CloseWindow();
}

// Card discovery: every card of the model the library reports, in the library's order.
TFormOutcome TForm1::FormCreate()
{
    const TBusy handler(*this, true);
    HandlerBegins();
    CardOpen = false;
    CardTable.fill(TDiagData{});
    CardNo = 0;
    listedCards.clear();
    controls.ClearCards();
    controls.SelectCard(TForm1Controls::NoSelection);

    const platform::TCardLock lock(StartupLockWait);
    if (!lock.Held())
        return CardLockRefused(lock);
    NoteInterruptedHolder();
    if (const uint32_t status = OX952_CardsInSystem(&CardsInSystem); status != 0)
        return LibraryError({"OX952_CardsInSystem", status});
    if (CardsInSystem == 0)
        return Report(TOutcomeKind::NoCardAtAll, NoCardAtAllText);

    for (uint32_t i = 0; i < CardsInSystem; ++i) {
        // The table has room for this many; the cards beyond are not listed.
        if (CardNo == CardTableSize)
            break;
        uint32_t id = 0;
        uint32_t bus = 0;
        uint32_t slot = 0;
        if (const uint32_t status = OX952_Card_DID(i, &id); status != 0)
            return LibraryError({"OX952_Card_DID", status});
        if (const uint32_t status = OX952_Card_BUS(i, &bus); status != 0)
            return LibraryError({"OX952_Card_BUS", status});
        if (const uint32_t status = OX952_Card_SLOT(i, &slot); status != 0)
            return LibraryError({"OX952_Card_SLOT", status});
        if (id != ModelDeviceId)
            continue;

        if (const uint32_t status = OX952_Open(i, 0); status != 0)
            return LibraryError({"OX952_Open", status});
        uint32_t second = 0;
        if (const uint32_t status = OX952_BAR11_BaseAdr(i, &RegionBase, &second); status != 0) {
            const TFormOutcome failed = LibraryError({"OX952_BAR11_BaseAdr", status});
            OX952_Close(i);
            return failed;
        }
        OpenCardIndex = i;
        CardOpen = true;

        uint8_t block[IdentBlockSize];
        ReadRegister(IdentStatusRegister);
        ReadIdentBlock(block);
        // No card is listed from a block whose reads did not reach it.
        if (LibraryStopped()) {
            CardOpen = false;
            return LibraryError();
        }
        // A card the library would not close is not listed: what it holds is not known for
        // certain.
        const uint32_t closed = OX952_Close(i);
        CardOpen = false;
        if (LibraryStopped())
            return LibraryError();
        if (closed != 0)
            return LibraryError({"OX952_Close", closed});
        AddCard(i, bus, slot, block);
    }

    if (CardNo == 0)
        return Report(TOutcomeKind::NoCardOfModel, NoCardOfModelText);
    return Report(TOutcomeKind::Done, DiscoveryDone);
}

void TForm1::ReadIdentBlock(uint8_t *block)
{
    WriteRegister(IdentArmRegister, 1);
    platform::Sleep(CardWait);
    WriteRegister(IdentSetupRegister1, 0);
    WriteRegister(IdentSetupRegister2, 0);
    WriteRegister(IdentSetupRegister3, 3);
    uint32_t values[IdentBlockSize];
    MemReadRepeatedly(RegionBase, IdentDataRegister, IdentBlockSize, values);
    for (int i = 0; i < IdentBlockSize; ++i)
        block[i] = static_cast<uint8_t>(values[i]);
}

// Fills the next table entry and appends its list entry.
void TForm1::AddCard(uint32_t index, uint32_t bus, uint32_t slot, const uint8_t *block)
{
    TDiagData &entry = CardTable[CardNo];
    entry.Index = index;
    entry.Bus = static_cast<uint8_t>(bus);
    entry.Slot = static_cast<uint8_t>(slot);
    entry.Info1 = ExtractText(block + Info1Field);
    entry.Info2 = ExtractText(block + Info2Field);
    entry.Info3 = ExtractText(block + Info3Field);
    entry.SerialNo = ExtractText(block + SerialNoField);

    listedCards.push_back({index, bus, slot});
    controls.AppendCard(CardListText(index, bus, slot, entry.SerialNo));
    controls.SelectCard(0);
    ++CardNo;
}

TFormOutcome TForm1::RunCardOperation(TRegionQuery regionQuery,
                                      const std::function<void()> &sequence,
                                      const std::string &message, platform::TCardLock::TWork work)
{
    const int selected = controls.SelectedCard();
    if (selected < 0 || selected >= CardTableSize)
        return Report(TOutcomeKind::NothingSelected);
    const TBusy handler(*this, false);
    HandlerBegins();
    const platform::TCardLock lock(ShownLockWait);
    if (!lock.Held())
        return CardLockRefused(lock);
    NoteInterruptedHolder();
    CardNo = CardTable[selected].Index;
    // Kept from the card's opening until the operation completes: a program that ends in between
    // leaves it, and so does a card library whose process ends in between.
    platform::TCardLock::TOperation operation({CardTable[selected].SerialNo, CardNo}, work);
    const bool setsRouting = work != platform::TCardLock::TWork::Read;

    if (const uint32_t status = OX952_Open(CardNo, 0); status != 0) {
        if (stoppedBefore || !LibraryStopped())
            operation.Complete(false);
        return LibraryError({"OX952_Open", status});
    }
    uint32_t second = 0;
    if (const uint32_t status = regionQuery(CardNo, &RegionBase, &second); status != 0) {
        const TFormOutcome failed = LibraryError(
            {regionQuery == OX952_BAR13_BaseAdr ? "OX952_BAR13_BaseAdr" : "OX952_BAR11_BaseAdr",
             status});
        if (!LibraryStopped()) {
            OX952_Close(CardNo);
            operation.Complete(false);
        }
        return failed;
    }
    OpenCardIndex = CardNo;
    CardOpen = true;

    sequenceOutcome = TFormOutcome{};
    sequenceOutcome.Chosen = ShownRouting();
    sequenceFailed = TFailedCall{};
    sequence();
    if (LibraryStopped()) {
        CardOpen = false;
        return LibraryError();
    }

    const uint32_t closed = OX952_Close(CardNo);
    CardOpen = false;
    // A card library that ended in the closing call did not close the card for certain.
    if (LibraryStopped())
        return LibraryError();
    if (sequenceFailed.Function.empty() && closed != 0)
        sequenceFailed = {"OX952_Close", closed};
    // Whatever else went wrong, the card was set by none of it, and its older marks stay.
    if (!sequenceFailed.Function.empty()) {
        operation.Complete(false);
        return LibraryError(sequenceFailed);
    }
    TFormOutcome found = std::move(sequenceOutcome);
    sequenceOutcome = TFormOutcome{};
    operation.Complete(setsRouting && found.Kind == TOutcomeKind::Done);
    Report(found.Kind, found.Status.empty() ? message : found.Status);
    lastOutcome.NotTaken = std::move(found.NotTaken);
    lastOutcome.Chosen = found.Chosen;
    lastOutcome.Differing = std::move(found.Differing);
    lastOutcome.Restored = found.Restored;
    return lastOutcome;
}

bool TForm1::CheckAssignment() const
{
    return CheckRouting().Conflicts.empty();
}

TRoutingCheck TForm1::CheckRouting() const
{
    TRoutingCheck check;
    for (int position = 1; position < static_cast<int>(RoutingChoices.size()); ++position) {
        // "nepřipojeno" (position 0) or nothing chosen never conflicts
        TConnectorConflict conflict{position, {}};
        for (int slot = 0; slot < SlotCount; ++slot)
            if (controls.RoutingPosition(slot) == position)
                conflict.Slots.push_back(slot);
        if (conflict.Slots.size() > 1)
            check.Conflicts.push_back(conflict);
    }
    for (int slot = 0; slot < SlotCount; ++slot)
        if (controls.RoutingPosition(slot) == TForm1Controls::NoSelection)
            check.NothingChosen.push_back(slot);
    return check;
}

// The checks before anything is written to a card; the conflict comes first.
TFormOutcome TForm1::RoutingWritable()
{
    TRoutingCheck check = CheckRouting();
    if (!check.Conflicts.empty())
        return Report(TOutcomeKind::Conflict, ConflictText, std::move(check));
    if (!check.NothingChosen.empty())
        return Report(TOutcomeKind::NothingChosen, NothingChosenText, std::move(check));
    return TFormOutcome{};
}

TRoutingPositions TForm1::ShownRouting() const
{
    TRoutingPositions positions{};
    for (int slot = 0; slot < SlotCount; ++slot)
        positions[static_cast<size_t>(slot)] = controls.RoutingPosition(slot);
    return positions;
}

TForm1::TRegisters TForm1::ReadRoutingRegisters()
{
    TRegisters values{};
    for (int slot = 0; slot < SlotCount; ++slot)
        values[static_cast<size_t>(slot)] = ReadRegister(RoutingSlots[slot].Offset);
    return values;
}

// The lists change only once every register was read.
void TForm1::ShowRegisters(const TRegisters &values)
{
    if (LibraryStopped())
        return;
    for (int slot = 0; slot < SlotCount; ++slot)
        controls.SetRoutingPosition(slot, PositionForRegister(values[static_cast<size_t>(slot)]));
}

void TForm1::ShowRouting()
{
    ShowRegisters(ReadRoutingRegisters());
}

// All six registers cleared first, so that no connector is ever given twice on the way.
void TForm1::PutCodes(const TRegisters &codes)
{
    for (const TRoutingSlot &slot : RoutingSlots)
        WriteRegister(slot.Offset, 0);
    for (int slot = 0; slot < SlotCount; ++slot)
        WriteRegister(RoutingSlots[slot].Offset, codes[static_cast<size_t>(slot)]);
}

// Each register whose byte is not the code written to it, in slot order.
std::vector<TRoutingNotTaken> TForm1::NotTaken(const TRegisters &codes,
                                               const TRegisters &values) const
{
    std::vector<TRoutingNotTaken> notTaken;
    for (int slot = 0; slot < SlotCount; ++slot) {
        const uint32_t value = values[static_cast<size_t>(slot)];
        if ((value & 0xFF) != codes[static_cast<size_t>(slot)])
            notTaken.push_back({slot, controls.RoutingPosition(slot), PositionForRegister(value),
                                static_cast<uint8_t>(value & 0xFF)});
    }
    return notTaken;
}

// "COM PC UART1, EUART2", as the status names them.
std::string TForm1::SlotLabels(const std::vector<int> &slots)
{
    std::string labels;
    for (int slot : slots)
        labels += (labels.empty() ? "" : ", ") + std::string(RoutingSlots[slot].Label);
    return labels;
}

TForm1::TRegisters TForm1::ChosenCodes() const
{
    TRegisters codes{};
    for (int slot = 0; slot < SlotCount; ++slot)
        codes[static_cast<size_t>(slot)] = CodeForPosition(controls.RoutingPosition(slot));
    return codes;
}

// The lists' routing written and read back once. The card's library reports a status for a write
// whose meaning is not known, so the read-back decides: each register's byte must be the code
// written. The writes clear every register first, so a routing the card did not take would leave
// UARTs disconnected; the routing read before is put back instead, where the card takes it, and
// the lists show what the card then holds.
bool TForm1::PutRoutingChecked()
{
    const TRegisters before = ReadRoutingRegisters();
    if (LibraryStopped())
        return false;
    const TRegisters codes = ChosenCodes();
    PutCodes(codes);
    const TRegisters written = ReadRoutingRegisters();
    if (LibraryStopped())
        return false;
    std::vector<TRoutingNotTaken> notTaken = NotTaken(codes, written);
    if (notTaken.empty())
        return true;

    // A byte that is no connector code cannot be written back: that UART is left unconnected.
    TRegisters previous{};
    for (size_t slot = 0; slot < previous.size(); ++slot)
        previous[slot] = PositionForRegister(before[slot]) < 0 ? 0 : (before[slot] & 0xFF);
    PutCodes(previous);
    const TRegisters restored = ReadRoutingRegisters();
    if (LibraryStopped())
        return false;
    ShowRegisters(restored);
    bool complete = true;
    for (size_t slot = 0; slot < restored.size(); ++slot)
        complete = complete && (restored[slot] & 0xFF) == (before[slot] & 0xFF);
    sequenceOutcome.Kind = TOutcomeKind::WriteNotTaken;
    sequenceOutcome.NotTaken = std::move(notTaken);
    sequenceOutcome.Restored = complete;
    sequenceOutcome.Differing = DifferingFromChosen();
    sequenceOutcome.Status =
        Differences(std::string(NotTakenText) + (complete ? RestoredText : NotRestoredText));
    return false;
}

// Stored, then reloaded: the reload shows what the EEPROM holds. Where that is not what was
// stored, the EEPROM did not take it, and the reload has just put its old routing live; the
// lists' routing is written again, so that the card runs what the user set where it takes it.
void TForm1::StoreChecked()
{
    // A routing the card did not take is not stored for it to restart with.
    if (!PutRoutingChecked())
        return;
    const TRegisters codes = ChosenCodes();
    EepromCommand(EepromStore);
    EepromCommand(EepromReload);
    const TRegisters reloaded = ReadRoutingRegisters();
    if (LibraryStopped())
        return;
    std::vector<TRoutingNotTaken> notTaken = NotTaken(codes, reloaded);
    if (notTaken.empty()) {
        ShowRegisters(reloaded);
        return;
    }

    PutCodes(codes);
    const TRegisters live = ReadRoutingRegisters();
    if (LibraryStopped())
        return;
    ShowRegisters(live);
    sequenceOutcome.Kind = TOutcomeKind::EepromNotTaken;
    sequenceOutcome.Differing = DifferingFromChosen();
    std::vector<int> slots;
    for (const TRoutingNotTaken &slot : notTaken)
        slots.push_back(slot.Slot);
    const std::string names = SlotLabels(slots);
    sequenceOutcome.NotTaken = std::move(notTaken);
    const std::string text = std::string(EepromNotTakenText) + " (" + names + ")";
    sequenceOutcome.Status =
        sequenceOutcome.Differing.empty() ? text + RunsChosenText : Differences(text);
}

// The restart reloads the routing from the EEPROM, which may not be what the lists hold: the
// lists show what the card runs after it, read through the first region.
void TForm1::RestartAndShow()
{
    uint32_t value = ReadRegister(RestartControlRegister);
    value = (value & ~RestartBits) | RestartHold;
    WriteRegister(RestartControlRegister, value);
    platform::Sleep(CardWait);
    value = (value & ~RestartBits) | RestartRun;
    WriteRegister(RestartControlRegister, value);
    // As long as the card takes to reload its routing at an EEPROM command.
    platform::Sleep(CardWait);
    uint32_t second = 0;
    if (const uint32_t status = OX952_BAR11_BaseAdr(CardNo, &RegionBase, &second); status != 0) {
        sequenceFailed = {"OX952_BAR11_BaseAdr", status};
        return;
    }
    ShowRouting();
    if (LibraryStopped())
        return;
    sequenceOutcome.Differing = DifferingFromChosen();
    if (!sequenceOutcome.Differing.empty())
        sequenceOutcome.Status = Differences(RestartDone);
}

std::vector<int> TForm1::DifferingFromChosen() const
{
    std::vector<int> slots;
    for (int slot = 0; slot < SlotCount; ++slot)
        if (controls.RoutingPosition(slot) != sequenceOutcome.Chosen[static_cast<size_t>(slot)])
            slots.push_back(slot);
    return slots;
}

// `text`, and the UARTs whose routing on the card is not what the lists held, where there are any.
std::string TForm1::Differences(const std::string &text) const
{
    const std::vector<int> slots = DifferingFromChosen();
    if (slots.empty())
        return text;
    return text + DiffersText + SlotLabels(slots);
}

void TForm1::EepromCommand(uint32_t command)
{
    WriteRegister(EepromCommandRegister, command);
    platform::Sleep(CardWait);
    ReadRegister(EepromCommandRegister);
}

TFormOutcome TForm1::Button1Click()
{
    return RunCardOperation(
        OX952_BAR11_BaseAdr, [this] { ShowRouting(); }, ReadDone, platform::TCardLock::TWork::Read);
}

TFormOutcome TForm1::Button2Click()
{
    if (TFormOutcome refused = RoutingWritable(); refused.Kind != TOutcomeKind::Done)
        return refused;
    return RunCardOperation(
        OX952_BAR11_BaseAdr, [this] { PutRoutingChecked(); }, WriteDone,
        platform::TCardLock::TWork::Write);
}

TFormOutcome TForm1::WriteChangedRouting(const TRoutingPositions &read)
{
    if (TFormOutcome refused = RoutingWritable(); refused.Kind != TOutcomeKind::Done)
        return refused;
    if (ShownRouting() == read)
        return Report(TOutcomeKind::Unchanged, UnchangedText);
    return Button2Click();
}

TFormOutcome TForm1::Button4Click()
{
    return RunCardOperation(
        OX952_BAR11_BaseAdr,
        [this] {
            EepromCommand(EepromReload);
            ShowRouting();
        },
        ReloadDone, platform::TCardLock::TWork::EepromReload);
}

TFormOutcome TForm1::Button5Click()
{
    if (TFormOutcome refused = RoutingWritable(); refused.Kind != TOutcomeKind::Done)
        return refused;
    return RunCardOperation(
        OX952_BAR11_BaseAdr, [this] { StoreChecked(); }, StoreDone,
        platform::TCardLock::TWork::EepromStore);
}

TFormOutcome TForm1::Button6Click()
{
    return RunCardOperation(
        OX952_BAR13_BaseAdr, [this] { RestartAndShow(); }, RestartDone,
        platform::TCardLock::TWork::Restart);
}
