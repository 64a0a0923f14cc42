/*
 * Runs one request from the command line by calling the window's button handlers on controls held
 * in memory. TCommandRun takes the cards' lock, has the form discover the cards, picks one, calls
 * the handler that matches the command and turns the form's outcome into a TOutcome. Write and
 * store first read the routing, so that the UARTs the request does not name keep their connectors.
 * Each return from Run passes through Finish, which closes the form and fills in the exit status,
 * message and details.
 */
#include "Commands.h"

#include "CardLock.h"
#include "ExitStatus.h"
#include "MemoryControls.h"
#include "Routing.h"
#include "RoutingNames.h"

#include <algorithm>
#include <sstream>

namespace {

// What each of the form's outcomes tells a script.
int ExitStatusFor(TOutcomeKind kind)
{
    // Unchanged counts as success, like Done. A value outside the listed kinds reaches the last
    // return and counts as a library error.
    switch (kind) {
    case TOutcomeKind::Done:
    case TOutcomeKind::Unchanged:
        return exit_status::Done;
    case TOutcomeKind::LibraryError:
    case TOutcomeKind::WriteNotTaken:
    case TOutcomeKind::EepromNotTaken:
        return exit_status::LibraryError;
    case TOutcomeKind::Conflict:
    case TOutcomeKind::NothingChosen:
        return exit_status::RoutingRefused;
    case TOutcomeKind::NothingSelected:
    case TOutcomeKind::NoCardAtAll:
    case TOutcomeKind::NoCardOfModel:
        return exit_status::NoSuchCard;
    case TOutcomeKind::CardBusy:
        return exit_status::CardBusy;
    case TOutcomeKind::CardLockFailed:
        return exit_status::CardLockFailed;
    }
    return exit_status::LibraryError;
}

std::string UartList(const std::vector<int> &slots)
{
    std::string names;
    for (int slot : slots)
        names += (names.empty() ? "" : ", ") + std::string(UartName(slot));
    return names;
}

// The form's check, in the command line's names for the UARTs and connectors.
std::vector<std::string> RefusalDetails(const TRoutingCheck &check)
{
    // A check without conflicts or unchosen UARTs gives an empty list, which is why Finish can
    // call this for each outcome.
    std::vector<std::string> details;
    for (const TConnectorConflict &conflict : check.Conflicts)
        details.push_back("konektor " + std::string(ConnectorName(conflict.Position)) + ": " +
                          UartList(conflict.Slots));
    if (!check.NothingChosen.empty())
        details.push_back("bez vybraného připojení: " + UartList(check.NothingChosen));
    return details;
}

// A connector as a sentence names it: none in the window's word for it.
std::string HeldName(int position, uint8_t byte)
{
    // Position 0 takes the window's own text. A negative position has no name, so the byte itself
    // is shown as two hex digits: 0x3F splits into 3 and 15 and prints as 0x3F.
    if (position == 0)
        return RoutingChoices[0];
    if (position < 0) {
        static const char digits[] = "0123456789ABCDEF";
        return std::string("0x") + digits[byte >> 4] + digits[byte & 0xF];
    }
    return ConnectorName(position);
}

// Each UART whose register, or its EEPROM copy, holds another connector than the one written;
// then the routing the card runs now.
std::vector<std::string> NotTakenDetails(const TFormOutcome &formOutcome,
                                         const TRoutingPositions &now)
{
    const char *const holder =
        formOutcome.Kind == TOutcomeKind::EepromNotTaken ? ", EEPROM drží " : ", karta drží ";
    std::vector<std::string> details;
    for (const TRoutingNotTaken &slot : formOutcome.NotTaken)
        details.push_back(std::string(UartName(slot.Slot)) + ": zapsáno " +
                          HeldName(slot.Written, 0) + holder + HeldName(slot.Held, slot.Byte));
    std::string routing;
    for (size_t slot = 0; slot < now.size(); ++slot)
        routing += std::string(slot ? ", " : "") + UartName(static_cast<int>(slot)) + " " +
                   (now[slot] == 0 ? RoutingChoices[0] : ConnectorName(now[slot]));
    details.push_back("nyní na kartě: " + routing);
    return details;
}

std::vector<TOutcome::TUartOutcome> UartOutcomes(const TFormOutcome &formOutcome,
                                                 const TRoutingPositions &now)
{
    std::vector<TOutcome::TUartOutcome> uarts;
    for (size_t slot = 0; slot < now.size(); ++slot) {
        TOutcome::TUartOutcome uart{formOutcome.Chosen[slot], now[slot], std::nullopt};
        // For a store, each UART starts as if the EEPROM had kept what was written; the loop below
        // then overwrites the ones reported as not taken. If only slot 2 is reported, the others
        // keep the written position. After a plain write the field stays empty.
        if (formOutcome.Kind == TOutcomeKind::EepromNotTaken)
            uart.Eeprom = uart.Written;
        uarts.push_back(uart);
    }
    for (const TRoutingNotTaken &slot : formOutcome.NotTaken)
        if (formOutcome.Kind == TOutcomeKind::EepromNotTaken)
            uarts[static_cast<size_t>(slot.Slot)].Eeprom = slot.Held;
    return uarts;
}

std::vector<TCardEntry> ListedCards(const TForm1 &form, const TMemoryControls &controls)
{
    std::vector<TCardEntry> cards;
    // The same k picks the card from the form's list, the serial number from CardTable and the
    // text from the controls, so all three must stay in the same order. The loop stops at the
    // shorter of the two lists it measures.
    for (size_t k = 0; k < controls.Cards().size() && k < form.ListedCards().size(); ++k) {
        const TListedCard &card = form.ListedCards()[k];
        cards.push_back(
            {card.Index, card.Bus, card.Slot, CardTable[k].SerialNo, controls.Cards()[k]});
    }
    return cards;
}

// The list position of the card the request names; sets the outcome's failure otherwise.
std::optional<int> ChooseCard(const TRequest &request, TOutcome &outcome)
{
    auto fail = [&outcome](int status, const std::string &message) {
        outcome.ExitStatus = status;
        outcome.Message = message;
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
    // Serial numbers are not taken to be unique. Two cards with the same one stop even a command
    // that only reads, rather than the first being used unasked.
    if (request.Serial && matches.size() > 1)
        return fail(exit_status::UsageError, "Sériové číslo " + *request.Serial +
                                                 " má více karet; zvolte kartu pomocí --card");
    if (!matches.empty())
        return matches.front();
    // Reached only when the request names no card. A command that changes a card is then refused
    // if the PC holds more than one; with two cards a read goes to position 0, the first listed.
    if (ChangesCard(request.Command) && outcome.Cards.size() > 1)
        return fail(exit_status::UsageError,
                    "V PC je více karet VLM-3307Q; zvolte kartu pomocí --card N nebo --serial SN");
    return 0;
}

class TCommandRun
{
public:
    TCommandRun(const TRequest &request) : request(request), form(controls) {}

    TOutcome Run()
    {
        // The whole command under the lock, so that what it read is still so when it writes.
        const platform::TCardLock lock(request.LockWait);
        if (!lock.Held())
            return Finish(form.CardLockRefused(lock));
        const TFormOutcome discovery = form.FormCreate();
        Collect(discovery);
        outcome.Cards = ListedCards(form, controls);
        outcome.CardsKnown = true;
        if (discovery.Kind != TOutcomeKind::Done || request.Command == TCommand::List ||
            request.Command == TCommand::Diagnose)
            return Finish(discovery);

        const std::optional<int> position = ChooseCard(request, outcome);
        // ChooseCard has already set the message, so the overload taking a number is used: the
        // other would replace the message with a form's status text.
        if (!position)
            return Finish(outcome.ExitStatus);
        controls.SelectCard(*position);
        outcome.Card = outcome.Cards[static_cast<size_t>(*position)];

        switch (request.Command) {
        case TCommand::List:
        case TCommand::Diagnose:
            break;
        case TCommand::Read:
            return ShowingRouting(form.Button1Click());
        case TCommand::Write:
        case TCommand::Store:
            return Change();
        case TCommand::Reload:
            return ShowingRouting(form.Button4Click());
        case TCommand::Restart:
            return ShowingRouting(form.Button6Click());
        }
        return Finish(discovery);
    }

private:
    void Collect(const TFormOutcome &formOutcome)
    {
        // Run collects discovery's warning and Finish may be given that same outcome again, so a
        // text already held is not added twice.
        const std::string &warning = formOutcome.Warning;
        if (!warning.empty() && std::find(outcome.Warnings.begin(), outcome.Warnings.end(),
                                          warning) == outcome.Warnings.end())
            outcome.Warnings.push_back(warning);
    }

    TOutcome Finish(const TFormOutcome &formOutcome)
    {
        Collect(formOutcome);
        outcome.Details = RefusalDetails(formOutcome.Refusal);
        if (formOutcome.Kind == TOutcomeKind::WriteNotTaken ||
            formOutcome.Kind == TOutcomeKind::EepromNotTaken) {
            const TRoutingPositions now = form.ShownRouting();
            outcome.Details = NotTakenDetails(formOutcome, now);
            outcome.Uarts = UartOutcomes(formOutcome, now);
            outcome.ErrorKind = formOutcome.Kind == TOutcomeKind::WriteNotTaken
                                    ? "write-not-taken"
                                    : "eeprom-not-taken";
        }
        // A failed library call is looked at last, so its kind replaces one set above, while its
        // line is added to the details already there.
        if (!formOutcome.FailedCall.Function.empty()) {
            outcome.ErrorKind = "library-status";
            outcome.ErrorFunction = formOutcome.FailedCall.Function;
            outcome.Details.push_back(formOutcome.FailedCall.Function + " vrátila " +
                                      std::to_string(formOutcome.FailedCall.Status));
        }
        outcome.Message = formOutcome.Status;
        outcome.CallFailure = formOutcome.CallFailure;
        return Finish(ExitStatusFor(formOutcome.Kind));
    }

    TOutcome Finish(int status)
    {
        // As when the window closes.
        form.FormClose();
        outcome.ExitStatus = status;
        outcome.Status = controls.Status();
        if (status == exit_status::Done) {
            outcome.Message.clear();
            outcome.Details.clear();
        }
        return outcome;
    }

    // The routing the lists show: what the card holds, after a write or a store it did not take
    // too.
    TOutcome ShowingRouting(const TFormOutcome &formOutcome)
    {
        // After other failures the lists may still hold the default positions they start with,
        // which say nothing about the card, so no routing is given.
        if (ExitStatusFor(formOutcome.Kind) == exit_status::Done ||
            formOutcome.Kind == TOutcomeKind::WriteNotTaken ||
            formOutcome.Kind == TOutcomeKind::EepromNotTaken)
            outcome.Routing = controls.Routing();
        return Finish(formOutcome);
    }

    // write and store: the routing read, the named UARTs changed, then the window's write.
    TOutcome Change()
    {
        // The lists start at default positions. Without this read the UARTs the request does not
        // name would be written with those defaults, so a read that does not end in Done stops the
        // change.
        const TFormOutcome read = form.Button1Click();
        if (read.Kind != TOutcomeKind::Done)
            return Finish(read);
        const TRoutingPositions before = form.ShownRouting();
        // Applied in order, so a later assignment to the same UART wins. A slot outside the
        // routing makes the controls' at() throw.
        for (const TAssignment &assignment : request.Assignments)
            controls.SetRoutingPosition(assignment.Slot, assignment.Position);
        // Compares positions, not assignments: naming a UART's present connector leaves the lists
        // equal and is reported as unchanged.
        const bool changes = form.ShownRouting() != before;
        const TFormOutcome written = request.Command == TCommand::Store
                                         ? form.Button5Click()
                                         : form.WriteChangedRouting(before);
        if (ExitStatusFor(written.Kind) == exit_status::Done)
            outcome.Changed = changes;
        return ShowingRouting(written);
    }

    // Only a reference: the request must outlive this object, as it does in RunCommand, where the
    // object lasts for one statement.
    const TRequest &request;
    // Declared before the form because members are constructed in this order and the form is
    // handed the controls; swapped, it would receive an object not yet constructed.
    TMemoryControls controls;
    TForm1 form;
    TOutcome outcome;
};

} // namespace

TOutcome RunCommand(const TRequest &request)
{
    return TCommandRun(request).Run();
}

TOutcome CallTimedOut(std::chrono::milliseconds timeout, const std::string &function)
{
    std::ostringstream seconds;
    // Counted as a double so that a fraction survives: 2500 ms gives 2.5 and 60000 ms gives 60.
    seconds << std::chrono::duration<double>(timeout).count();
    TOutcome outcome;
    outcome.ExitStatus = exit_status::LibraryTimeout;
    outcome.Message = "Knihovna karty neodpověděla do " + seconds.str() + " s (" + function + ")";
    outcome.ErrorKind = "library-timeout";
    outcome.ErrorFunction = function;
    return outcome;
}
