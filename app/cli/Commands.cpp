#include "Commands.h"

#include "CardLock.h"
#include "ExitStatus.h"
#include "MemoryControls.h"
#include "RoutingNames.h"
#include "Unit1.h"

#include <algorithm>

namespace {

// The statuses the handlers end with when all went well; any other after a card operation is
// the library's failure.
const char *const DiscoveryDone = "Ok";
const char *const NoCardAtAll = "Nenalezena žádná karta";
const char *const NoCardOfModel = "Nenalezena karta VLM-3307Q";
const char *const ReadDone = "Aktuální nastavení načteno";
const char *const WriteDone = "Aktuální nastavení zapsáno";
const char *const ReloadDone = "Nastavení z EEPROM načteno";
const char *const StoreDone = "Nastavení do EEPROM zapsáno";
const char *const RestartDone = "Karta restartována";
const char *const Unchanged = "Beze změny, nic nezapsáno";

std::vector<TCardEntry> ListedCards(const TMemoryControls &controls)
{
    std::vector<TCardEntry> cards;
    for (size_t k = 0; k < controls.Cards().size(); ++k) {
        const TDiagData &entry = CardTable[k];
        cards.push_back({entry.Index, entry.Bus, entry.Slot, entry.SerialNo, controls.Cards()[k]});
    }
    return cards;
}

// The list position of the card the request names; sets the outcome's status on failure.
std::optional<int> ChooseCard(const TRequest &request, TOutcome &outcome)
{
    auto fail = [&outcome](int status, const std::string &message) {
        outcome.ExitStatus = status;
        outcome.Messages.push_back(message);
        return std::nullopt;
    };
    std::vector<int> matches;
    for (size_t k = 0; k < outcome.Cards.size(); ++k) {
        const TCardEntry &card = outcome.Cards[k];
        if ((request.CardIndex && card.Index == *request.CardIndex) ||
            (request.Serial && card.Serial == *request.Serial))
            matches.push_back(static_cast<int>(k));
    }
    if (request.CardIndex && matches.empty())
        return fail(exit_status::NoSuchCard, "Karta VLM-3307Q s indexem " +
                                                 std::to_string(*request.CardIndex) +
                                                 " nenalezena");
    if (request.Serial && matches.empty())
        return fail(exit_status::NoSuchCard,
                    "Karta VLM-3307Q se sériovým číslem " + *request.Serial + " nenalezena");
    if (request.Serial && matches.size() > 1)
        return fail(exit_status::UsageError, "Sériové číslo " + *request.Serial +
                                                 " má více karet; zvolte kartu pomocí --card");
    if (!matches.empty())
        return matches.front();
    if (ChangesCard(request.Command) && outcome.Cards.size() > 1)
        return fail(exit_status::UsageError,
                    "V PC je více karet VLM-3307Q; zvolte kartu pomocí --card N nebo --serial SN");
    return 0;
}

// Why the lists cannot be written, beyond the window's own message: which UARTs share a
// connector, and which have none chosen.
std::vector<std::string> RefusalDetails(const TRoutingPositions &routing)
{
    std::vector<std::string> details;
    for (int position = 1; position < static_cast<int>(RoutingChoices.size()); ++position) {
        std::string uarts;
        int count = 0;
        for (size_t slot = 0; slot < routing.size(); ++slot)
            if (routing[slot] == position) {
                uarts += (count++ ? ", " : "") + std::string(UartName(static_cast<int>(slot)));
            }
        if (count > 1)
            details.push_back("konektor " + std::string(ConnectorName(position)) + ": " + uarts);
    }
    std::string missing;
    for (size_t slot = 0; slot < routing.size(); ++slot)
        if (routing[slot] == TForm1Controls::NoSelection)
            missing +=
                (missing.empty() ? "" : ", ") + std::string(UartName(static_cast<int>(slot)));
    if (!missing.empty())
        details.push_back("bez vybraného připojení: " + missing);
    return details;
}

class TCommandRun
{
public:
    TCommandRun(const TRequest &request) : request(request), form(controls) {}

    TOutcome Run()
    {
        // The whole command under the lock, so that what it read is still so when it writes.
        const platform::TCardLock lock(request.LockWait);
        if (!lock.Held()) {
            form.CardLockRefused(lock);
            return Finish(lock.Outcome() == platform::TCardLock::TOutcome::Busy
                              ? exit_status::CardBusy
                              : exit_status::CardLockFailed);
        }
        form.FormCreate();
        outcome.Cards = ListedCards(controls);
        if (controls.Status() != DiscoveryDone)
            return Finish(controls.Status() == NoCardAtAll || controls.Status() == NoCardOfModel
                              ? exit_status::NoSuchCard
                              : exit_status::LibraryError);
        if (request.Command == TCommand::List)
            return Finish(exit_status::Done);

        const std::optional<int> position = ChooseCard(request, outcome);
        if (!position)
            return outcome;
        controls.SelectCard(*position);
        outcome.Card = outcome.Cards[static_cast<size_t>(*position)];

        switch (request.Command) {
        case TCommand::List:
            break;
        case TCommand::Read:
            return Operation([this] { form.Button1Click(); }, ReadDone, true);
        case TCommand::Write:
        case TCommand::Store:
            return Change();
        case TCommand::Reload:
            return Operation([this] { form.Button4Click(); }, ReloadDone, true);
        case TCommand::Restart:
            return Operation([this] { form.Button6Click(); }, RestartDone, false);
        }
        return Finish(exit_status::Done);
    }

private:
    TOutcome Finish(int status)
    {
        // As when the window closes.
        form.FormClose();
        outcome.ExitStatus = status;
        outcome.Status = controls.Status();
        outcome.Messages.insert(outcome.Messages.begin(), outcome.Status);
        return outcome;
    }

    template <typename THandler>
    TOutcome Operation(THandler handler, const char *done, bool showsRouting)
    {
        handler();
        if (controls.Status() != done)
            return Finish(exit_status::LibraryError);
        if (showsRouting)
            outcome.Routing = controls.Routing();
        return Finish(exit_status::Done);
    }

    // write and store: the routing read, the named UARTs changed, the window's checks.
    TOutcome Change()
    {
        form.Button1Click();
        if (controls.Status() != ReadDone)
            return Finish(exit_status::LibraryError);
        const TRoutingPositions before = controls.Routing();
        for (const TAssignment &assignment : request.Assignments)
            controls.SetRoutingPosition(assignment.Slot, assignment.Position);
        const TRoutingPositions after = controls.Routing();
        if (!form.RoutingWritable()) {
            outcome.Messages = RefusalDetails(after);
            return Finish(exit_status::RoutingRefused);
        }
        outcome.Changed = before != after;
        if (request.Command == TCommand::Store)
            return Operation([this] { form.Button5Click(); }, StoreDone, true);
        if (!*outcome.Changed) {
            controls.SetStatusText(Unchanged);
            outcome.Routing = after;
            return Finish(exit_status::Done);
        }
        return Operation([this] { form.Button2Click(); }, WriteDone, true);
    }

    const TRequest &request;
    TMemoryControls controls;
    TForm1 form;
    TOutcome outcome;
};

} // namespace

TOutcome RunCommand(const TRequest &request)
{
    return TCommandRun(request).Run();
}
