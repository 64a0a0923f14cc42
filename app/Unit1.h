#pragma once

// The main window's logic: its handlers, the card table and the card operation frame. It works
// the controls through TForm1Controls and knows no GUI toolkit.

#include "CardLock.h"
#include "Form1Controls.h"
#include "Routing.h"
#include "bind_failure.h"
#include "card_host.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// What a handler did. Each front end acts on it: the windows show its status text, the command
// line turns it into its exit status.
enum class TOutcomeKind
{
    Done,            // the operation's own status text ("Ok", "Karta restartována", ...)
    Unchanged,       // a write that would change nothing was not made
    LibraryError,    // the card library reported a failure
    NothingSelected, // no card selected: nothing done, the status left as it was
    Conflict,        // refused: one connector chosen for two or more UARTs
    NothingChosen,   // refused: a routing list with no choice
    NoCardAtAll,     // discovery found no card
    NoCardOfModel,   // discovery found cards, none of the model
    CardBusy,        // another program held the lock for the PC's cards for the whole wait
    CardLockFailed,  // the lock for the PC's cards cannot be had at all; nothing was done
    WriteNotTaken,   // a routing register read back holds another code than was written
    EepromNotTaken,  // the routing the card reloaded from its EEPROM is not the one stored
};

// The positions of the six routing lists, by slot (RoutingSlots order).
using TRoutingPositions = std::array<int, RoutingSlots.size()>;

// UARTs (slots) that share one connector (list position).
struct TConnectorConflict
{
    int Position = 0;
    std::vector<int> Slots;
};

// What the lists would write: every shared connector, every list with no choice.
struct TRoutingCheck
{
    std::vector<TConnectorConflict> Conflicts;
    std::vector<int> NothingChosen;
};

// A listed card's place as the library reports it, in full: the card table keeps only the low
// bytes of bus and slot.
struct TListedCard
{
    uint32_t Index = 0;
    uint32_t Bus = 0;
    uint32_t Slot = 0;
};

// A call into the card library that failed while a handler ran, so that the library is called
// no more in this run: a fault inside it, or a calling convention the program cannot call.
struct TLibraryCallFailure
{
    zavel_ox952::TBindFailure Failure; // its kind, function, exception code and address
    std::string Text;                  // what the windows' box says (LibraryFailureText)
};

// A routing register, or the EEPROM's copy of it, that does not hold what was written to it.
struct TRoutingNotTaken
{
    int Slot = 0;
    int Written = 0;  // the list position written
    int Held = 0;     // the list position the register's code stands for; -1 for no connector code
    uint8_t Byte = 0; // the register's byte, as read back
};

// A call into the card library that reported a failure by its status.
struct TFailedCall
{
    std::string Function; // "OX952_Close"; empty where no call reported one
    uint32_t Status = 0;
};

struct TFormOutcome
{
    TOutcomeKind Kind = TOutcomeKind::Done;
    std::string Status;    // the text the status bar shows for it; empty where it is left as it was
    TRoutingCheck Refusal; // Conflict and NothingChosen: what the check found
    // LibraryError: set where a call of this handler's ended the library's use; the windows then
    // tell it in a box. A library already stopped before the handler ran is not told again.
    std::optional<TLibraryCallFailure> CallFailure;
    // WriteNotTaken: each register the write did not reach; EepromNotTaken: each register whose
    // EEPROM copy, as the card reloaded it, is not what was stored. In slot order.
    std::vector<TRoutingNotTaken> NotTaken;
    // WriteNotTaken, EepromNotTaken and a restart, after which the lists show the card's routing:
    // what the lists held when the operation began, and the UARTs whose routing on the card now
    // differs from it.
    TRoutingPositions Chosen{};
    std::vector<int> Differing;
    // WriteNotTaken: the routing the card had before the write is back in full.
    bool Restored = false;
    // LibraryError: the call that reported it by its status, where one did.
    TFailedCall FailedCall;
    // Said once, beside any outcome, where the lock was taken after a program that ended in the
    // middle of its work on a card; the windows show it in a box. Empty otherwise.
    std::string Warning;
};

class TForm1 : private zavel_ox952::TCallWaiter
{
public:
    using TRegionQuery = uint32_t (*)(uint32_t card, uint32_t *base, uint32_t *second);

    explicit TForm1(TForm1Controls &controls);
    ~TForm1() override;
    TForm1(const TForm1 &) = delete;
    TForm1 &operator=(const TForm1 &) = delete;

    // A handler is running: the windows keep answering messages meanwhile (KeepAlive), and leave
    // a close for when it has ended.
    bool Busy() const { return busy; }
    // What the status line says while a call into the card library takes long.
    static std::string WaitingText(const std::string &function);
    // How long discovery goes on before the window is shown anyway, with that status.
    static constexpr std::chrono::milliseconds ShowWindowAfter{2000};

    // Shown instead of working on a card while another program holds the lock for the PC's cards
    // (CardLock.h) for longer than the wait.
    static constexpr const char *CardBusyStatus = "Karta je používána jiným programem";
    // Told once per run of each mark another program left in the middle of its work on a card
    // (CardLock.h), naming the card and the operation.
    static std::string InterruptedHolderText(const platform::TCardLock::TMark &mark);
    // Told once per run where such marks cannot be kept here.
    static std::string MarkNotKeptText(const std::string &reason);
    // What the lock has to tell since it was last asked, each text once per run.
    static std::vector<std::string> LockNotices();
    // How long the lock is waited for. Before the window is shown nobody watches it freeze, so
    // discovery waits as long as the command line does by default; a shown window about a second.
    static constexpr std::chrono::milliseconds StartupLockWait{10000};
    static constexpr std::chrono::milliseconds ShownLockWait{1000};

    // Card discovery; the window calls it once its controls exist, before it is first shown.
    TFormOutcome FormCreate();
    // The window is closing, by whatever way; it never vetoes that.
    void FormClose();
    TFormOutcome Button1Click();
    TFormOutcome Button2Click();
    void Button3Click();
    TFormOutcome Button4Click();
    TFormOutcome Button5Click();
    TFormOutcome Button6Click();

    // The command line's write: Button2Click, unless the lists hold what `read` was read from the
    // card, which is reported as Unchanged after the same checks.
    TFormOutcome WriteChangedRouting(const TRoutingPositions &read);

    void SetStatus(const std::string &text);
    // Says why the lock was not had: busy, or why it cannot be had at all.
    TFormOutcome CardLockRefused(const platform::TCardLock &lock);
    // What the last handler did.
    const TFormOutcome &LastOutcome() const { return lastOutcome; }
    TRoutingPositions ShownRouting() const;
    // Beside the card list, position by position.
    const std::vector<TListedCard> &ListedCards() const { return listedCards; }

    // Opens the selected card, asks for a region base, runs `sequence` on it, closes the card and
    // reports `message`; a library failure is reported instead. A call of the sequence that ends
    // the library's use (zavel_ox952::CallsStopped) makes it a library failure too, and the card
    // is then left as it is: the library is not called again, not even to close it. With no card
    // selected it does nothing.
    // `work` names the operation in the card's mark (CardLock.h); all but a read set the card's
    // routing, and so clear the card's marks once done.
    TFormOutcome RunCardOperation(TRegionQuery regionQuery, const std::function<void()> &sequence,
                                  const std::string &message, platform::TCardLock::TWork work);

    // False when one connector is chosen for two or more UARTs.
    bool CheckAssignment() const;
    TRoutingCheck CheckRouting() const;
    // The checks before the lists are written to a card: Done, or the refusal with its status.
    TFormOutcome RoutingWritable();

private:
    class TBusy;
    void StillWaiting(const char *function, std::chrono::milliseconds waited) override;
    TFormOutcome Report(TOutcomeKind kind, const std::string &status = {},
                        TRoutingCheck refusal = {});
    TFormOutcome LibraryError(const TFailedCall &failedCall = {});
    // Remembers whether calls into the library had stopped before the handler began.
    void HandlerBegins();
    void NoteInterruptedHolder();
    void ReadIdentBlock(uint8_t *block);
    void AddCard(uint32_t index, uint32_t bus, uint32_t slot, const uint8_t *block);
    using TRegisters = std::array<uint32_t, RoutingSlots.size()>;
    TRegisters ReadRoutingRegisters();
    void ShowRegisters(const TRegisters &values);
    void ShowRouting();
    void PutCodes(const TRegisters &codes);
    TRegisters ChosenCodes() const;
    std::vector<TRoutingNotTaken> NotTaken(const TRegisters &codes, const TRegisters &values) const;
    static std::string SlotLabels(const std::vector<int> &slots);
    bool PutRoutingChecked();
    void StoreChecked();
    void RestartAndShow();
    void EepromCommand(uint32_t command);
    std::vector<int> DifferingFromChosen() const;
    std::string Differences(const std::string &text) const;

    TForm1Controls &controls;
    TFormOutcome lastOutcome;
    // What the sequence found that is not its success message, for the frame to report once the
    // card is closed; Done while it found nothing.
    TFormOutcome sequenceOutcome;
    // A call of the sequence that reported a failure by its status.
    TFailedCall sequenceFailed;
    // The warning the next outcome carries.
    std::string warning;
    std::vector<TListedCard> listedCards;
    bool stoppedBefore = false;
    bool busy = false;
    bool discovering = false;
    std::chrono::steady_clock::time_point handlerBegan;
    std::string waitingFor; // the function the status line names, while it does
};
