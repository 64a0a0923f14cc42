/*
 * Turns a command's outcome or a version report into the text or JSON to be printed, returning
 * strings and writing nothing itself. As text, results and errors are built separately, by
 * TextResult and ErrorsText; as JSON, one object carries both. ResultObject and VersionObject
 * build those objects, so that a failed diagnosis can combine the two, and Dumped serializes each
 * of them. Keys keep the order in which they are added, because the JSON type is the ordered one.
 */
#include "Output.h"

#include "RoutingNames.h"

#include <nlohmann/json.hpp>

namespace {

using TJson = nlohmann::ordered_json;

TJson CardJson(const TCardEntry &card)
{
    return {{"index", card.Index},
            {"bus", card.Bus},
            {"slot", card.Slot},
            {"serial", card.Serial},
            {"text", card.Text}};
}

TJson RoutingJson(const TRoutingPositions &routing)
{
    TJson json = TJson::object();
    for (size_t slot = 0; slot < routing.size(); ++slot) {
        const int position = routing[slot];
        // Position -1 or one past the last choice gives null for both fields, so neither name is
        // looked up out of range.
        const bool chosen = position >= 0 && position < static_cast<int>(RoutingChoices.size());
        json[UartName(static_cast<int>(slot))] = {
            {"connector", chosen ? TJson(ConnectorName(position)) : TJson(nullptr)},
            {"text",
             chosen ? TJson(RoutingChoices[static_cast<size_t>(position)]) : TJson(nullptr)}};
    }
    return json;
}

// Gives null for a position outside the choices, such as the -1 that stands for a byte with no
// connector code.
TJson PositionJson(int position)
{
    return position >= 0 && position < static_cast<int>(RoutingChoices.size())
               ? TJson(ConnectorName(position))
               : TJson(nullptr);
}

// Each UART: the connector written, the one the card holds now and, after a store, the one the
// EEPROM gave back; null for a byte that is no connector code.
TJson UartsJson(const std::vector<TOutcome::TUartOutcome> &uarts)
{
    TJson json = TJson::object();
    for (size_t slot = 0; slot < uarts.size(); ++slot) {
        TJson uart = {{"written", PositionJson(uarts[slot].Written)},
                      {"card", PositionJson(uarts[slot].Card)}};
        // The key is left out when no EEPROM value was recorded, so a null here means a byte was
        // given back that is no connector code.
        if (uarts[slot].Eeprom)
            uart["eeprom"] = PositionJson(*uarts[slot].Eeprom);
        json[UartName(static_cast<int>(slot))] = uart;
    }
    return json;
}

std::string Dumped(const TJson &json)
{
    // Indents by two spaces and escapes non-ASCII characters, so the output is plain ASCII
    // whatever the console's code page. Invalid UTF-8, which would make dump throw by default,
    // becomes the replacement character.
    return json.dump(2, ' ', true, TJson::error_handler_t::replace) + "\n";
}

} // namespace

std::string TextResult(TCommand command, const TOutcome &outcome)
{
    std::string text;
    // Other commands discover the cards too, but only list prints them.
    if (command == TCommand::List)
        for (const TCardEntry &card : outcome.Cards)
            text += card.Text + "\n";
    if (outcome.Changed)
        text += *outcome.Changed ? "changed\n" : "unchanged\n";
    // The exit status is not looked at here: after a write the card did not take, the routing it
    // holds is still printed, while ErrorsText tells the failure.
    if (outcome.Routing)
        for (size_t slot = 0; slot < outcome.Routing->size(); ++slot)
            text += std::string(UartName(static_cast<int>(slot))) + ": " +
                    ConnectorName((*outcome.Routing)[slot]) + "\n";
    return text;
}

namespace {

TJson ResultObject(std::optional<TCommand> command, const TOutcome &outcome)
{
    TJson json = {{"command", command ? TJson(CommandName(*command)) : TJson(nullptr)}};
    // An empty array means discovery ran and listed no card; a missing key means it never ran, as
    // when the lock was refused.
    if (outcome.CardsKnown) {
        json["cards"] = TJson::array();
        for (const TCardEntry &card : outcome.Cards)
            json["cards"].push_back(CardJson(card));
    }
    if (outcome.Card)
        json["card"] = CardJson(*outcome.Card);
    // On failure too where known: after a write or a store the card did not take it is what the
    // card holds.
    if (outcome.Routing)
        json["routing"] = RoutingJson(*outcome.Routing);
    // A result has either the changed flag or an error object, never both. Kind, function,
    // exception code and UARTs are added to the error only when known, while message and details
    // are there each time, even when empty.
    if (outcome.ExitStatus == 0) {
        if (outcome.Changed)
            json["changed"] = *outcome.Changed;
    } else {
        TJson error = {{"exit_status", outcome.ExitStatus},
                       {"message", outcome.Message},
                       {"details", outcome.Details}};
        if (!outcome.ErrorKind.empty())
            error["kind"] = outcome.ErrorKind;
        if (!outcome.ErrorFunction.empty())
            error["function"] = outcome.ErrorFunction;
        if (!outcome.ExceptionCode.empty())
            error["exception_code"] = outcome.ExceptionCode;
        if (!outcome.Uarts.empty())
            error["uarts"] = UartsJson(outcome.Uarts);
        json["error"] = error;
    }
    if (!outcome.Status.empty())
        json["status"] = outcome.Status;
    if (!outcome.Warnings.empty())
        json["warnings"] = outcome.Warnings;
    return json;
}

} // namespace

std::string JsonResult(std::optional<TCommand> command, const TOutcome &outcome)
{
    return Dumped(ResultObject(command, outcome));
}

std::string ErrorsText(const TOutcome &outcome, bool verbose)
{
    std::string text;
    for (const std::string &warning : outcome.Warnings)
        text += warning + "\n";
    // On failure the form's status text can serve as the message as well; comparing the two keeps
    // it from being printed twice.
    if (verbose && !outcome.Status.empty() && outcome.Status != outcome.Message)
        text += outcome.Status + "\n";
    if (outcome.ExitStatus != 0) {
        text += outcome.Message + "\n";
        for (const std::string &detail : outcome.Details)
            text += detail + "\n";
    }
    return text;
}

namespace {

// The lock's state in a person's words: free, or why not.
std::string LockText(const TLockReport &lock)
{
    return "zámek karet: " + lock.Name + ": " + (lock.State == "free" ? "volný" : lock.Message) +
           "\n";
}

} // namespace

namespace {

// "returned 0", "not-called", "library-fault".
std::string LastCallText(const TBoundFunction &function)
{
    // The result is worth reading only once the call has returned; any other state is shown by its
    // own word.
    return function.LastCall == "returned" ? "returned " + std::to_string(function.LastResult)
                                           : function.LastCall;
}

} // namespace

std::string VersionText(const TVersionReport &report)
{
    std::string text = "vlm3307q-uart " + report.Program + "\n";
    // The host is named only when its width is known and differs: a 64-bit build with a 32-bit
    // host gets the second part, while 0 or an equal width leaves it out.
    text += "program: " + std::to_string(report.BuildBits) + "bitový" +
            (report.HostBits != 0 && report.HostBits != report.BuildBits
                 ? ", knihovnu volá " + std::to_string(report.HostBits) + "bitový hostitel"
                 : std::string()) +
            "\n";
    if (report.Library.empty())
        text += "knihovna karty nenačtena: " + report.LibraryError + "\n";
    else
        text += "knihovna karty: " + report.Library + "\n";
    for (const TBoundFunction &function : report.Functions)
        text += "  " + function.Name + ": " + function.Export +
                (report.Diagnosis ? " (" + function.Convention + ", " + LastCallText(function) + ")"
                                  : std::string()) +
                "\n";
    if (report.Diagnosis) {
        text += LockText(report.Lock);
        if (!report.Status.empty())
            text += "hledání karet: " + report.Status + "\n";
    }
    return text;
}

namespace {

TJson VersionObject(const TVersionReport &report)
{
    TJson json = {
        {"version", report.Program},
        // handed_over stays for scripts that read it: no build hands the run over any more.
        {"build",
         {{"bits", report.BuildBits}, {"handed_over", false}, {"host_bits", report.HostBits}}}};
    if (report.Library.empty()) {
        // Null rather than a missing key, so library is present in both branches;
        // DiagnosisFailureJson relies on that.
        json["library"] = nullptr;
        json["library_error"] = report.LibraryError;
    } else {
        TJson functions = TJson::array();
        for (const TBoundFunction &function : report.Functions) {
            TJson entry = {{"name", function.Name}, {"export", function.Export}};
            if (report.Diagnosis) {
                entry["convention"] = function.Convention;
                entry["last_call"] = {{"state", function.LastCall}};
                if (function.LastCall == "returned")
                    entry["last_call"]["result"] = function.LastResult;
            }
            functions.push_back(entry);
        }
        json["library"] = {{"path", report.Library}, {"functions", functions}};
    }
    if (report.Diagnosis) {
        json["lock"] = {{"name", report.Lock.Name}, {"state", report.Lock.State}};
        if (!report.Lock.Message.empty())
            json["lock"]["message"] = report.Lock.Message;
        if (!report.Status.empty())
            json["status"] = report.Status;
        if (!report.Warnings.empty())
            json["warnings"] = report.Warnings;
    }
    return json;
}

} // namespace

std::string VersionJson(const TVersionReport &report)
{
    return Dumped(VersionObject(report));
}

std::string DiagnosisFailureJson(const TVersionReport &report, const TOutcome &outcome)
{
    TJson json = ResultObject(TCommand::Diagnose, outcome);
    // Copies just this entry out of the version object, before that temporary is destroyed at the
    // end of the statement.
    json["library"] = VersionObject(report)["library"];
    return Dumped(json);
}
