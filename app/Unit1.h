#pragma once

// The main window's logic: its handlers, the card table and the card operation frame. It works
// the controls through TForm1Controls and knows no GUI toolkit.

#include "Form1Controls.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// One card of the model found at start-up.
struct TDiagData
{
    uint32_t Index = 0; // the card library's number for the card
    uint8_t Bus = 0;
    uint8_t Slot = 0;
    std::string Info1;
    std::string Info2;
    std::string Info3;
    std::string SerialNo;
};

// What the program knows about the cards and the card it works on, for the whole run.
// Entry k of CardTable describes the card at position k of the card list.
constexpr int CardTableSize = 16;
extern std::array<TDiagData, CardTableSize> CardTable;
extern uint32_t CardsInSystem;
extern uint32_t CardNo;
extern bool CardOpen;
extern uint32_t OpenCardIndex; // library number of the card CardOpen speaks of
extern uint32_t RegionBase;

namespace platform {
class TCardLock;
}

class TForm1
{
public:
    using TRegionQuery = uint32_t (*)(uint32_t card, uint32_t *base, uint32_t *second);

    explicit TForm1(TForm1Controls &controls);

    // Shown instead of working on a card while another program holds the lock for the PC's cards
    // (CardLock.h) for longer than the wait.
    static constexpr const char *CardBusyStatus = "Karta je používána jiným programem";
    // How long the lock is waited for. Before the window is shown nobody watches it freeze, so
    // discovery waits as long as the command line does by default; a shown window about a second.
    static constexpr std::chrono::milliseconds StartupLockWait{10000};
    static constexpr std::chrono::milliseconds ShownLockWait{1000};

    // Card discovery; the window calls it once its controls exist, before it is first shown.
    void FormCreate();
    // The window is closing, by whatever way; it never vetoes that.
    void FormClose();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();

    void SetStatus(const std::string &text);
    // Says why the lock was not had: busy, or why it cannot be had at all.
    void CardLockRefused(const platform::TCardLock &lock);

    // Opens the selected card, asks for a region base, runs `sequence` on it, closes the card and
    // reports `message`; a library failure is reported instead. With no card selected it does
    // nothing.
    void RunCardOperation(TRegionQuery regionQuery, const std::function<void()> &sequence,
                          const std::string &message);

    // False when one connector is chosen for two or more UARTs.
    bool CheckAssignment() const;
    // The checks before the lists are written to a card; on refusal the status says why.
    bool RoutingWritable();

private:
    void LibraryError();
    void ReadIdentBlock(uint8_t *block);
    void AddCard(uint32_t index, uint32_t bus, uint32_t slot, const uint8_t *block);
    void ShowRouting();
    void PutRouting();
    void EepromCommand(uint32_t command);

    TForm1Controls &controls;
};
