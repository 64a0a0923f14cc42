#include "Unit1.h"
#include "ui_Unit1.h"

#include "IdentText.h"
#include "Routing.h"
#include "wait.h"
#include "zavel_ox952.h"

#include <QCloseEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

using namespace zavel_ox952;

std::array<TDiagData, CardTableSize> CardTable;
uint32_t CardsInSystem = 0;
uint32_t CardNo = 0;
bool CardOpen = false;
uint32_t OpenCardIndex = 0;
uint32_t RegionBase = 0;

namespace {

const char *const LibraryErrorText = "Chyba knihovny Zavel_OX952";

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

constexpr int MinimumListStretch = 90;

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

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent), ui(new Ui::TForm1)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size()); // as laid out in the form

    for (size_t slot = 0; slot < RoutingSlots.size(); ++slot)
        RoutingLists[slot] = findChild<QComboBox *>(RoutingSlots[slot].List);

    // The status line's single panel, stretched over the whole bar.
    StatusPanel = new QLabel(ui->StatusBar1);
    StatusPanel->setObjectName("StatusPanel");
    StatusPanel->setMinimumWidth(50);
    ui->StatusBar1->addWidget(StatusPanel, 1);

    FitLabelsToText();
    for (QComboBox *list : RoutingLists)
        FitListToText(list);

    connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(ui->Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(ui->Button6, &QPushButton::clicked, this, &TForm1::Button6Click);

    FormCreate();

    ui->Button3->setFocus();
    CenterOnScreen();
}

TForm1::~TForm1()
{
    delete ui;
}

void TForm1::SetStatus(const QString &text)
{
    StatusPanel->setText(text);
}

void TForm1::CenterOnScreen()
{
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                    screen()->availableGeometry()));
}

// Labels take the width of their text, as auto-sized labels do.
void TForm1::FitLabelsToText()
{
    for (QLabel *label : findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        label->resize(label->sizeHint().width(), label->height());
}

// Where the form's own font is missing, a substitute may run a little wider: condense the list's
// font just enough that its longest entry shows in full.
void TForm1::FitListToText(QComboBox *list)
{
    QStyleOptionComboBox option;
    option.initFrom(list);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    const int available = field.width() - 2; // the style draws the text 1 pixel inside the field
    auto longest = [list] {
        int widest = 0;
        for (int i = 0; i < list->count(); ++i)
            widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->itemText(i)));
        return widest;
    };
    QFont font = list->font();
    for (int stretch = 99; longest() > available && stretch >= MinimumListStretch; --stretch) {
        font.setStretch(stretch);
        list->setFont(font);
    }
}

void TForm1::LibraryError()
{
    SetStatus(LibraryErrorText);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TForm1::FormClose()
{
    if (CardOpen) {
        CardOpen = false;
        platform::Sleep(CloseWait);
        OX952_Close(OpenCardIndex);
    }
}

void TForm1::Button3Click()
{
    close();
}

// Card discovery: every card of the model the library reports, in the library's order.
void TForm1::FormCreate()
{
    CardOpen = false;
    CardTable.fill(TDiagData{});
    CardNo = 0;
    ui->ComboBox7->setCurrentIndex(-1);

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

    SetStatus(ui->ComboBox7->count() == 0 ? "Nenalezena karta VLM-3307Q" : "Ok");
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

    ui->ComboBox7->addItem(QString::fromStdString(CardListText(index, bus, slot, entry.SerialNo)));
    ui->ComboBox7->setCurrentIndex(0);
    ++CardNo;
}

void TForm1::RunCardOperation(TRegionQuery regionQuery, const std::function<void()> &sequence,
                              const QString &message)
{
    const int selected = ui->ComboBox7->currentIndex();
    if (selected < 0 || selected >= CardTableSize)
        return;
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
    for (size_t a = 0; a < RoutingLists.size(); ++a) {
        const int position = RoutingLists[a]->currentIndex();
        if (position <= 0)
            continue; // "nepřipojeno" or nothing chosen never conflicts
        for (size_t b = a + 1; b < RoutingLists.size(); ++b)
            if (RoutingLists[b]->currentIndex() == position)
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
    for (const QComboBox *list : RoutingLists) {
        if (list->currentIndex() < 0) {
            SetStatus("Chyba - u některého UART není vybráno připojení");
            return false;
        }
    }
    return true;
}

void TForm1::ShowRouting()
{
    for (size_t slot = 0; slot < RoutingSlots.size(); ++slot)
        RoutingLists[slot]->setCurrentIndex(
            PositionForRegister(ReadRegister(RoutingSlots[slot].Offset)));
}

void TForm1::PutRouting()
{
    for (const TRoutingSlot &slot : RoutingSlots)
        WriteRegister(slot.Offset, 0);
    for (size_t slot = 0; slot < RoutingSlots.size(); ++slot)
        WriteRegister(RoutingSlots[slot].Offset,
                      CodeForPosition(RoutingLists[slot]->currentIndex()));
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
