#include "Unit1.h"

#include "CardLock.h"
#include "IdentText.h"
#include "Routing.h"
#include "wait.h"
#include "zavel_ox952.h"

using namespace zavel_ox952;

std::array<TDiagData, CardTableSize> CardTable;
uint32_t CardsInSystem = 0;
uint32_t CardNo = 0;
bool CardOpen = false;
uint32_t OpenCardIndex = 0;
uint32_t RegionBase = 0;

namespace {

const char *const LibraryErrorText = "Chyba knihovny Zavel_OX952";
const char *const CardLockErrorText = "Zámek karet nelze získat: ";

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

uint32_t ReadRegister(uint32_t offset)
{
    return OX952_MemRead(RegionBase, offset);
}

void WriteRegister(uint32_t offset, uint32_t value)
{
    OX952_MemWrite(RegionBase, offset, value);
}

constexpr int SlotCount = static_cast<int>(RoutingSlots.size());

} // namespace

TForm1::TForm1(TForm1Controls &controls) : controls(controls) {}

void TForm1::SetStatus(const std::string &text)
{
    controls.SetStatusText(text);
}

void TForm1::LibraryError()
{
    SetStatus(LibraryErrorText);
}

void TForm1::CardLockRefused(const platform::TCardLock &lock)
{
    SetStatus(lock.Outcome() == platform::TCardLock::TOutcome::Busy
                  ? std::string(CardBusyStatus)
                  : CardLockErrorText + lock.Error());
}

void TForm1::FormClose()
{
    if (CardOpen) {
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
void TForm1::FormCreate()
{
    CardOpen = false;
    CardTable.fill(TDiagData{});
    CardNo = 0;
    controls.ClearCards();
    controls.SelectCard(TForm1Controls::NoSelection);

    const platform::TCardLock lock(StartupLockWait);
    if (!lock.Held())
        return CardLockRefused(lock);
    if (OX952_CardsInSystem(&CardsInSystem) != 0)
        return LibraryError();
    if (CardsInSystem == 0)
        return SetStatus("Nenalezena žádná karta");

    for (uint32_t i = 0; i < CardsInSystem; ++i) {
        // The table has room for this many; the cards beyond are not listed.
        if (CardNo == CardTableSize)
            break;
        uint32_t id = 0;
        uint32_t bus = 0;
        uint32_t slot = 0;
        if (OX952_Card_DID(i, &id) != 0 || OX952_Card_BUS(i, &bus) != 0 ||
            OX952_Card_SLOT(i, &slot) != 0)
            return LibraryError();
        if (id != ModelDeviceId)
            continue;

        if (OX952_Open(i, 0) != 0)
            return LibraryError();
        uint32_t second = 0;
        if (OX952_BAR11_BaseAdr(i, &RegionBase, &second) != 0) {
            LibraryError();
            OX952_Close(i);
            return;
        }
        OpenCardIndex = i;
        CardOpen = true;

        uint8_t block[IdentBlockSize];
        ReadRegister(IdentStatusRegister);
        ReadIdentBlock(block);
        AddCard(i, bus, slot, block);
    }

    SetStatus(CardNo == 0 ? "Nenalezena karta VLM-3307Q" : "Ok");
}

void TForm1::ReadIdentBlock(uint8_t *block)
{
    WriteRegister(IdentArmRegister, 1);
    platform::Sleep(CardWait);
    WriteRegister(IdentSetupRegister1, 0);
    WriteRegister(IdentSetupRegister2, 0);
    WriteRegister(IdentSetupRegister3, 3);
    for (int i = 0; i < IdentBlockSize; ++i)
        block[i] = static_cast<uint8_t>(ReadRegister(IdentDataRegister));
}

// Fills the next table entry, closes the card and appends its list entry.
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

    OX952_Close(index);
    CardOpen = false;

    controls.AppendCard(CardListText(index, bus, slot, entry.SerialNo));
    controls.SelectCard(0);
    ++CardNo;
}

void TForm1::RunCardOperation(TRegionQuery regionQuery, const std::function<void()> &sequence,
                              const std::string &message)
{
    const int selected = controls.SelectedCard();
    if (selected < 0 || selected >= CardTableSize)
        return;
    const platform::TCardLock lock(ShownLockWait);
    if (!lock.Held())
        return CardLockRefused(lock);
    CardNo = CardTable[selected].Index;

    if (OX952_Open(CardNo, 0) != 0)
        return LibraryError();
    uint32_t second = 0;
    if (regionQuery(CardNo, &RegionBase, &second) != 0) {
        LibraryError();
        OX952_Close(CardNo);
        return;
    }
    OpenCardIndex = CardNo;
    CardOpen = true;

    sequence();

    OX952_Close(CardNo);
    CardOpen = false;
    SetStatus(message);
}

bool TForm1::CheckAssignment() const
{
    for (int a = 0; a < SlotCount; ++a) {
        const int position = controls.RoutingPosition(a);
        if (position <= 0)
            continue; // "nepřipojeno" or nothing chosen never conflicts
        for (int b = a + 1; b < SlotCount; ++b)
            if (controls.RoutingPosition(b) == position)
                return false;
    }
    return true;
}

// The checks before anything is written to a card.
bool TForm1::RoutingWritable()
{
    if (!CheckAssignment()) {
        SetStatus("Chyba - nelze přiřadit stejný konektor na více UART");
        return false;
    }
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (controls.RoutingPosition(slot) == TForm1Controls::NoSelection) {
            SetStatus("Chyba - u některého UART není vybráno připojení");
            return false;
        }
    }
    return true;
}

void TForm1::ShowRouting()
{
    for (int slot = 0; slot < SlotCount; ++slot)
        controls.SetRoutingPosition(slot,
                                    PositionForRegister(ReadRegister(RoutingSlots[slot].Offset)));
}

void TForm1::PutRouting()
{
    for (const TRoutingSlot &slot : RoutingSlots)
        WriteRegister(slot.Offset, 0);
    for (int slot = 0; slot < SlotCount; ++slot)
        WriteRegister(RoutingSlots[slot].Offset, CodeForPosition(controls.RoutingPosition(slot)));
}

void TForm1::EepromCommand(uint32_t command)
{
    WriteRegister(EepromCommandRegister, command);
    platform::Sleep(CardWait);
    ReadRegister(EepromCommandRegister);
}

void TForm1::Button1Click()
{
    RunCardOperation(
        OX952_BAR11_BaseAdr, [this] { ShowRouting(); }, "Aktuální nastavení načteno");
}

void TForm1::Button2Click()
{
    if (!RoutingWritable())
        return;
    RunCardOperation(
        OX952_BAR11_BaseAdr, [this] { PutRouting(); }, "Aktuální nastavení zapsáno");
}

void TForm1::Button4Click()
{
    RunCardOperation(
        OX952_BAR11_BaseAdr,
        [this] {
            EepromCommand(EepromReload);
            ShowRouting();
        },
        "Nastavení z EEPROM načteno");
}

void TForm1::Button5Click()
{
    if (!RoutingWritable())
        return;
    RunCardOperation(
        OX952_BAR11_BaseAdr,
        [this] {
            PutRouting();
            EepromCommand(EepromStore);
            EepromCommand(EepromReload);
            ShowRouting();
        },
        "Nastavení do EEPROM zapsáno");
}

void TForm1::Button6Click()
{
    RunCardOperation(
        OX952_BAR13_BaseAdr,
        [] {
            uint32_t value = ReadRegister(RestartControlRegister);
            value = (value & ~RestartBits) | RestartHold;
            WriteRegister(RestartControlRegister, value);
            platform::Sleep(CardWait);
            value = (value & ~RestartBits) | RestartRun;
            WriteRegister(RestartControlRegister, value);
        },
        "Karta restartována");
}
