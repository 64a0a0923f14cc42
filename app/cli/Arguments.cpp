/*
 * Turns the command line's words into a TParsedArguments: a request to carry out, a help text to
 * print, or a refusal with its message and exit status. One table of subcommands feeds the CLI11
 * parser, the early check of the command word and the lookups by name. ParseArguments checks the
 * command word first, then lets CLI11 fill local variables, and copies these into the request once
 * parsing has succeeded. UART assignments are resolved last, and the first bad one ends the parse.
 */
#include "Arguments.h"

#include "ExitStatus.h"
#include "RoutingNames.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>

namespace {

const char *const ProgramName = "vlm3307q-uart";

// TakesCard gives the subcommand --card and --serial, and TakesAssignments its UART=KONEKTOR
// words; a subcommand without them has CLI11 refuse such input.
struct TSubcommand
{
    const char *Name;
    TCommand Command;
    const char *Description;
    bool TakesCard;
    bool TakesAssignments;
};

const TSubcommand Subcommands[] = {
    {"list", TCommand::List, "vypíše nalezené karty, jak je ukazuje okno", false, false},
    {"read", TCommand::Read, "vypíše aktuální nastavení karty", true, false},
    {"write", TCommand::Write, "změní uvedené UART, ostatní ponechá; zapíše jen při změně", true,
     true},
    {"reload", TCommand::Reload, "načte nastavení z EEPROM a vypíše ho", true, false},
    {"store", TCommand::Store, "volitelné změny jako write, pak uloží nastavení do EEPROM", true,
     true},
    {"restart", TCommand::Restart, "restartuje kartu", true, false},
    {"diagnose", TCommand::Diagnose,
     "vyhledá karty jen čtením a vypíše knihovnu karty, konvenci volání jejích funkcí a stav "
     "zámku karet",
     false, false},
};

// UART=CONNECTOR, checked against the names; returns an error or "".
std::string ParseAssignment(const std::string &text, std::vector<TAssignment> &assignments)
{
    // The split is at the first '=', so a second one stays in the connector's name. The UART is
    // looked up before the connector, so with both wrong the UART is the one reported.
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        return "neplatné přiřazení \"" + text + "\" (má být UART=KONEKTOR)";
    const std::string uart = text.substr(0, equals);
    const std::string connector = text.substr(equals + 1);
    const std::optional<int> slot = SlotForName(uart);
    if (!slot)
        return "neznámý UART \"" + uart + "\"";
    if (connector.empty())
        return "u " + uart + " chybí konektor";
    const std::optional<int> position = PositionForName(connector);
    if (!position)
        return "neznámý konektor \"" + connector + "\"";
    // Duplicates are compared by slot, not by spelling, and are refused even when both name the
    // same connector.
    for (const TAssignment &earlier : assignments)
        if (earlier.Slot == *slot)
            return std::string(UartName(*slot)) + " je zadán vícekrát";
    assignments.push_back({*slot, *position});
    return {};
}

// What a refusal still tells: the command named and whether JSON was asked for.
TParsedArguments Named(const std::vector<std::string> &arguments)
{
    // Works on the raw words, so it also serves where CLI11 gave up. Words that match no
    // subcommand are passed over: in `--wait 5 read` the "5" is skipped and "read" found. The
    // --json test comes before the skip, so the flag counts after the command too.
    TParsedArguments parsed;
    for (const std::string &argument : arguments) {
        if (argument == "--json")
            parsed.Request.Json = true;
        if (parsed.NamedCommand || argument.empty() || argument[0] == '-')
            continue;
        for (const TSubcommand &entry : Subcommands)
            if (argument == entry.Name)
                parsed.NamedCommand = entry.Command;
    }
    return parsed;
}

TParsedArguments UsageError(const std::vector<std::string> &arguments, const std::string &what)
{
    TParsedArguments parsed = Named(arguments);
    parsed.ExitStatus = exit_status::UsageError;
    parsed.Message =
        std::string(ProgramName) + ": " + what + "\nNápověda: " + ProgramName + " --help";
    return parsed;
}

} // namespace

const char *CommandName(TCommand command)
{
    for (const TSubcommand &subcommand : Subcommands)
        if (subcommand.Command == command)
            return subcommand.Name;
    return "";
}

bool ChangesCard(TCommand command)
{
    // Listing the commands that only read means that a newly added one counts as changing the card
    // until it is named here.
    return command != TCommand::List && command != TCommand::Read && command != TCommand::Diagnose;
}

TParsedArguments ParseArguments(const std::vector<std::string> &arguments)
{
    // Subcommands inherit the fallthrough setting when they are added, so it must be set before
    // the loop below. It lets `read --json` reach the flag defined on the main command.
    CLI::App app("Nastavení UART karty VLM-3307Q z příkazové řádky.", ProgramName);
    app.require_subcommand(1);
    app.fallthrough();
    TRequest request;
    app.add_flag("--json", request.Json,
                 "výsledek jako jeden objekt JSON, i při chybě (jen znaky ASCII)");
    app.add_flag("-v,--verbose", request.Verbose, "vypíše texty stavového řádku okna na stderr");
    bool version = false;
    app.add_flag("--version", version, "verze programu a knihovny karty");
    // The request's own default goes in as seconds, so the help shows it and an absent option
    // converts back to the same value.
    double waitSeconds = std::chrono::duration<double>(request.LockWait).count();
    app.add_option("--wait", waitSeconds,
                   "jak dlouho nejvýše čekat, když kartu používá jiný program (sekundy)")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 86400.0));
    double timeoutSeconds = std::chrono::duration<double>(request.CallTimeout).count();
    app.add_option("--timeout", timeoutSeconds,
                   "jak dlouho nejvýše čekat na jedno volání knihovny karty (sekundy; 0 bez "
                   "omezení)")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 86400.0));
    app.footer("\n" + NamesHelp() +
               "\nKód ukončení: 0 hotovo, 1 chyba knihovny, 2 chybné argumenty, 3 nastavení "
               "odmítnuto, 4 karta nenalezena, 5 knihovnu nelze načíst, 6 karta používána jiným "
               "programem, 7 zámek karet nelze získat, 8 knihovna neodpověděla včas, 9 vnitřní "
               "chyba programu.\nPři úspěchu je stderr prázdný (s -v nese "
               "texty stavového řádku); při chybě na něm je důvod.");

    // The subcommands share these variables, which works because exactly one subcommand is
    // accepted per run. They must outlive app.parse, which writes to them.
    uint32_t cardIndex = 0;
    std::string serial;
    std::vector<std::string> assignmentTexts;
    for (const TSubcommand &entry : Subcommands) {
        CLI::App *sub = app.add_subcommand(entry.Name, entry.Description);
        // Capturing entry by reference is sound, as it refers to an element of the static table
        // and not to a copy made for the loop.
        sub->callback([&request, &entry] { request.Command = entry.Command; });
        if (entry.TakesCard) {
            CLI::Option *card =
                sub->add_option("--card", cardIndex, "index karty (Index=N v seznamu karet)");
            CLI::Option *serialOption = sub->add_option("--serial", serial, "sériové číslo karty");
            card->excludes(serialOption);
        }
        if (entry.TakesAssignments)
            sub->add_option("assignments", assignmentTexts, "UART=KONEKTOR ...");
    }

    // The program's own options take no value but --wait and --timeout, so the first other word
    // is the command.
    for (size_t i = 0; i < arguments.size(); ++i) {
        // In `--wait 5 raed` the index jumps over "5" and "raed" is refused as a command. The form
        // `--wait=5` is one word starting with a dash and needs no jump. An empty word is no
        // option, so it is refused as well.
        const std::string &argument = arguments[i];
        if (argument == "--wait" || argument == "--timeout")
            ++i;
        if (!argument.empty() && argument[0] == '-')
            continue;
        if (std::none_of(std::begin(Subcommands), std::end(Subcommands),
                         [&argument](const TSubcommand &entry) { return argument == entry.Name; }))
            return UsageError(arguments, "neznámý příkaz \"" + argument + "\"");
        break;
    }

    // CLI11 takes the first entry for the program's name and skips it. The pointers lead into the
    // strings of arguments, which stay unchanged during the parse.
    std::vector<const char *> argv{ProgramName};
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    try {
        // CallForHelp derives from ParseError, so its handler has to come first, or a request for
        // help would end as a usage error.
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp &help) {
        std::ostringstream out, err;
        // Writes the help into the string streams instead of the process's own output, leaving the
        // printing to the caller.
        app.exit(help, out, err);
        TParsedArguments parsed;
        parsed.ExitStatus = exit_status::Done;
        parsed.Output = out.str();
        return parsed;
    } catch (const CLI::ParseError &error) {
        // --version asks for no command.
        if (version && app.get_subcommands().empty()) {
            // The missing subcommand is what raised the error here, yet the version flag had
            // already been stored by then.
            TParsedArguments parsed = Named(arguments);
            parsed.ShowVersion = true;
            return parsed;
        }
        return UsageError(arguments, error.what());
    }

    for (const CLI::App *sub : app.get_subcommands()) {
        // Subcommands that take no card lack these options, and the lookup then gives null.
        const CLI::Option *card = sub->get_option_no_throw("--card");
        const CLI::Option *serialOption = sub->get_option_no_throw("--serial");
        // The count tells `--card 0` from no --card at all, since both leave cardIndex at 0.
        if (card && card->count())
            request.CardIndex = cardIndex;
        if (serialOption && serialOption->count()) {
            if (serial.empty())
                return UsageError(arguments, "--serial bez sériového čísla");
            request.Serial = serial;
        }
    }
    for (const std::string &text : assignmentTexts)
        if (std::string error = ParseAssignment(text, request.Assignments); !error.empty())
            return UsageError(arguments, error);

    // The range checks above keep the product at 86400000 or less, well within what llround can
    // return.
    request.LockWait = std::chrono::milliseconds(std::llround(waitSeconds * 1000));
    request.CallTimeout = std::chrono::milliseconds(std::llround(timeoutSeconds * 1000));

    // Supplies NamedCommand; the partial request that Named built is then replaced by the full
    // one.
    TParsedArguments parsed = Named(arguments);
    parsed.Request = request;
    parsed.ShowVersion = version;
    return parsed;
}
