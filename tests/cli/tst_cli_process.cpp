// The command line as a process of its own against the built simulated library: the card calls
// each command makes, in order, as the window's tables of cases expect them; its exit statuses;
// arguments it refuses before touching a card; and its JSON.

#include "CardLock.h"
#include "CliSandbox.h"
#include "LockHolder.h"
#include "Routing.h"
#include "SimFixture.h"

#include <doctest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace fixture;

namespace {

// One card of the model at library index 0.
const char *const OneCard = "card 0x0401 bus=1 slot=2 serial=SN-A\n"
                            "routing 3 4 1 2 0 0\n"
                            "eeprom 1 2 3 4 0 0\n";
// A card of another model at index 0, two of the model at 1 and 2.
const char *const TwoCards = "card 0x0402 bus=2 slot=4 serial=OTHER\n"
                             "card 0x0401 bus=3 slot=5 serial=SN-1\n"
                             "routing 1 2 0 0 3 4\n"
                             "card 0x0401 bus=3 slot=6 serial=SN-2\n"
                             "routing 0 0 3 4 1 2\n";
// Registers holding no connector code: 7 for UART2, 0xFF for EUART3.
const char *const UnknownCodes = "card 0x0401 bus=1 slot=2 serial=SN-U\n"
                                 "routing 3 7 1 2 0xFF 0\n";
// A card is present but none of the model, which the program reports in other words than an empty
// bus: "Nenalezena karta VLM-3307Q" here and "Nenalezena žádná karta" for an empty scenario, both
// with exit status 4.
const char *const OtherModelOnly = "card 0x0402 bus=2 slot=4 serial=OTHER\n";
// Discovery succeeds; the card's region cannot be had afterwards.
const char *const RegionFails = "card 0x0401 bus=1 slot=2 serial=SN-A\n"
                                "fail BAR11_BaseAdr card=0 from=2\n";

// The waits are the program's own, not library calls, so the library's trace has none.
TLines WithoutWaits(TLines lines)
{
    // Only a line equal to the 10 ms wait is dropped; a wait of another length would stay in the
    // expected list and make the comparison fail.
    lines.erase(std::remove(lines.begin(), lines.end(), expect::Sleep(10)), lines.end());
    return lines;
}

// Builds the expected discovery: the card count, then an identification per library index, with
// the serial read added from firstOfModel on. This assumes that no card of another model follows
// the first of the model. Discovery(3, 1) identifies cards 0, 1 and 2 and reads the identification
// of 1 and 2.
TLines Discovery(uint32_t cards, uint32_t firstOfModel)
{
    TLines lines{expect::CardsInSystem()};
    for (uint32_t card = 0; card < cards; ++card) {
        lines = lines + expect::Identification(card);
        if (card >= firstOfModel)
            lines = lines + expect::ReadIdentification(card);
    }
    return WithoutWaits(lines);
}
// Every run is a new process and so discovers the cards again, which makes these the opening of
// most expected traces. OneCardFound fits any scenario whose single card is of the model,
// RegionFails and UnknownCodes included. TwoCardsFound counts the cards of the model: the library
// has three.
const TLines OneCardFound = Discovery(1, 0);
const TLines TwoCardsFound = Discovery(3, 1);

// An EEPROM command as the library sees it: without the program's wait.
TLines Eeprom(uint32_t card, uint32_t command)
{
    // Command 2 loads the EEPROM's routing into the registers and command 1 stores the registers
    // in the EEPROM. A store expects 1, then 2, then a read, so that what it reads back has come
    // from the EEPROM.
    return WithoutWaits(expect::EepromCommand(card, command));
}

// The read has a frame to itself. A write expects this frame first and then a second one for the
// registers, so merging the two into one opening of the card would change the trace.
TLines ReadFrame(uint32_t card)
{
    return expect::Frame(card, expect::ReadRouting(card));
}

// The result text, with its arguments in the order of a scenario's routing codes. Code 0 prints as
// none, 1 as EXT-K1, 2 as EXT-K2, 3 as K1 and 4 as K2; another value prints as "?". So "routing 3
// 7 1 2 0xFF 0" reads K1, ?, EXT-K1, EXT-K2, ?, none.
std::string Routing(const char *uart1, const char *uart2, const char *euart1, const char *euart2,
                    const char *euart3, const char *euart4)
{
    return std::string("UART1: ") + uart1 + "\nUART2: " + uart2 + "\nEUART1: " + euart1 +
           "\nEUART2: " + euart2 + "\nEUART3: " + euart3 + "\nEUART4: " + euart4 + "\n";
}
// OneCard's live routing, and its EEPROM's.
const std::string OneCardRouting = Routing("K1", "K2", "EXT-K1", "EXT-K2", "none", "none");
// The EEPROM's codes 1 2 3 4 differ from the live 3 4 1 2 on purpose of the comparison: a reload
// that left the registers alone would print OneCardRouting instead.
const std::string OneCardEeprom = Routing("EXT-K1", "EXT-K2", "K1", "K2", "none", "none");

// The arguments as a failure names the command.
#ifdef _WIN32
const std::string LibraryName = "ZAVEL_OX952.DLL";
#else
// The messages and the JSON path name the library's file, so the expected texts are put together
// with this constant and hold on both platforms.
const std::string LibraryName = "libzavel_ox952.so";
#endif

// Each argument is followed by a space, the last one too, which RowName takes off again. An empty
// argument shows as two spaces in a row, and an empty list gives an empty string.
std::string CommandLine(const std::vector<std::string> &arguments)
{
    std::string command;
    for (const std::string &argument : arguments)
        command += argument + " ";
    return command;
}

// A row's name for --subcase: its command line without the trailing space.
std::string RowName(std::string text)
{
    // The row without arguments gives an empty text, and back() on an empty string is undefined,
    // so emptiness is tested first.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The scenarios by name, for the rows that run one command line on several.
std::string ScenarioName(const char *scenario)
{
    // The name becomes part of a subcase's name. doctest tells subcases on one source line apart
    // by name, so a scenario used twice with the same command line needs an entry here, or the
    // second row would be taken for the first.
    const std::pair<const char *, const char *> named[] = {
        {OneCard, "one card"},
        {TwoCards, "two cards"},
        {UnknownCodes, "unknown codes"},
        {OtherModelOnly, "another model only"},
        {RegionFails, "a region that fails"},
    };
    // The parameter is a std::string, so this compares the text of the scenarios and not their
    // addresses.
    for (const auto &[known, name] : named)
        if (scenario == known)
            return name;
    // An empty scenario starts with its terminating zero and is named "no card"; any other text
    // missing from the list shares one general name.
    return *scenario ? "another scenario" : "no card";
}

void CheckTrace(const TLines &actual, const TLines &expected)
{
    // doctest attaches the message to checks that follow it in the same scope, so it has to stand
    // before the check and inside this function.
    INFO(TraceDifference(actual, expected));
    CHECK(actual == expected);
}

} // namespace

// doctest runs the body again for each subcase, entering one on each pass. The table is therefore
// rebuilt and walked through every time, while a row's sandbox and process run happen only on the
// pass that enters it.
TEST_CASE("each command makes the window's frames, in order, and prints its result")
{
    struct TRow
    {
        const char *scenario;
        std::vector<std::string> arguments;
        // The complete list of library calls, discovery included and in order, so an additional
        // call fails the row as much as a missing one.
        TLines trace;
        // Compared whole. The first line of a write or store tells whether the live routing
        // changed, not the EEPROM: a plain store on OneCard prints "unchanged" although it
        // replaces the EEPROM's 1 2 3 4 with 3 4 1 2.
        std::string output;
    };
    // A write puts all six codes, the ones not named being taken from the read before it. On
    // OneCard's 3 4 1 2 0 0, "uart1=none EUART3=k1" gives 0 4 1 2 3 0, and the names are taken in
    // either case. The full text "konektor K1 (rozšíření ...)" means EXT-K1, not K1: on card 2's 0
    // 0 3 4 1 2, with EUART3 released, it gives 1 0 3 4 0 2. Values equal to the live ones end
    // after the read frame.
    const TRow rows[] = {
        {OneCard, {"list"}, OneCardFound, "VLM-3307Q (Index=0, BUS=1, SLOT=2, sn. SN-A)\n"},
        {TwoCards,
         {"list"},
         TwoCardsFound,
         "VLM-3307Q (Index=1, BUS=3, SLOT=5, sn. SN-1)\n"
         "VLM-3307Q (Index=2, BUS=3, SLOT=6, sn. SN-2)\n"},
        {OneCard, {"read"}, OneCardFound + ReadFrame(0), OneCardRouting},
        // A reading command takes the first card, as the window does.
        {TwoCards,
         {"read"},
         TwoCardsFound + ReadFrame(1),
         Routing("EXT-K1", "EXT-K2", "none", "none", "K1", "K2")},
        {TwoCards,
         {"read", "--serial", "SN-2"},
         TwoCardsFound + ReadFrame(2),
         Routing("none", "none", "K1", "K2", "EXT-K1", "EXT-K2")},
        {UnknownCodes,
         {"read"},
         OneCardFound + ReadFrame(0),
         Routing("K1", "?", "EXT-K1", "EXT-K2", "?", "none")},
        {OneCard,
         {"write", "uart1=none", "EUART3=k1"},
         OneCardFound + ReadFrame(0) + expect::Frame(0, expect::PutRouting(0, {0, 4, 1, 2, 3, 0})),
         "changed\n" + Routing("none", "K2", "EXT-K1", "EXT-K2", "K1", "none")},
        // The window's full texts name the same.
        {TwoCards,
         {"write", "--card", "2", "COM PC UART1=konektor K1 (rozšíření RS-232/422/485)",
          "EUART3=nepřipojeno"},
         TwoCardsFound + ReadFrame(2) + expect::Frame(2, expect::PutRouting(2, {1, 0, 3, 4, 0, 2})),
         "changed\n" + Routing("EXT-K1", "none", "K1", "K2", "none", "EXT-K2")},
        {OneCard,
         {"write", "UART1=K1", "EUART4=none"},
         OneCardFound + ReadFrame(0),
         "unchanged\n" + OneCardRouting},
        {UnknownCodes,
         {"write", "UART2=K2", "EUART3=none"},
         OneCardFound + ReadFrame(0) + expect::Frame(0, expect::PutRouting(0, {3, 4, 1, 2, 0, 0})),
         "changed\n" + Routing("K1", "K2", "EXT-K1", "EXT-K2", "none", "none")},
        {OneCard,
         {"reload"},
         OneCardFound + expect::Frame(0, Eeprom(0, 2) + expect::ReadRouting(0)),
         OneCardEeprom},
        {OneCard,
         {"store"},
         OneCardFound + ReadFrame(0) +
             expect::Frame(0, expect::PutRouting(0, {3, 4, 1, 2, 0, 0}) + Eeprom(0, 1) +
                                  Eeprom(0, 2) + expect::ReadRouting(0)),
         "unchanged\n" + OneCardRouting},
        {OneCard,
         {"store", "UART2=EXT-K2", "EUART2=K2"},
         OneCardFound + ReadFrame(0) +
             expect::Frame(0, expect::PutRouting(0, {3, 2, 1, 4, 0, 0}) + Eeprom(0, 1) +
                                  Eeprom(0, 2) + expect::ReadRouting(0)),
         "changed\n" + Routing("K1", "EXT-K2", "EXT-K1", "K2", "none", "none")},
        // What the card runs after it: its EEPROM's routing.
        {TwoCards,
         {"restart", "--card", "1"},
         TwoCardsFound + expect::Frame(1,
                                       TLines{expect::Read13(1, 6), expect::Write13(1, 6, 0x30),
                                              expect::Write13(1, 6, 0x20), expect::Bar11(1)} +
                                           expect::ReadRouting(1),
                                       true),
         Routing("EXT-K1", "EXT-K2", "none", "none", "K1", "K2")},
    };
    for (const TRow &row : rows) {
        const std::string command = CommandLine(row.arguments);
        // The command line alone would repeat, as "list" and "read" run on several scenarios, so
        // the scenario's name makes the subcase's name unique.
        SUBCASE(RowName(command + "with " + ScenarioName(row.scenario)).c_str())
        {
            // A sandbox keeps the card's state from one run to the next, so each row gets a new
            // one and does not see what another row wrote.
            TCliSandbox sandbox(row.scenario);
            const TCliRun run = sandbox.Run(row.arguments);
            // Shows the program's own message beside a failed check below, where the exit status
            // alone would not tell the cause.
            INFO(run.Result.Errors);
            CHECK(run.Result.ExitStatus == 0);
            CHECK(run.Result.Output == row.output);
            // Success is quiet: a remote shell takes anything on standard error for an error.
            CHECK(run.Result.Errors == "");
            CheckTrace(run.Trace, row.trace);
        }
    }
}

// Both runs use one sandbox: the simulated card's registers outlast the process, while each run
// hands back only the calls of its own process.
TEST_CASE("a second write of the same routing writes nothing, and a later read sees the first")
{
    TCliSandbox sandbox(OneCard);
    // Swaps the connectors of UART1 and EUART1, turning 3 4 1 2 0 0 into 1 4 3 2 0 0. It is
    // accepted because a clash is judged on the resulting routing: EXT-K1 is still EUART1's when
    // the command starts, but free in the result.
    const std::vector<std::string> change{"write", "UART1=EXT-K1", "EUART1=K1"};
    const TCliRun first = sandbox.Run(change);
    CHECK(first.Result.ExitStatus == 0);
    // Counts the writes to offsets 0x280 to 0x29F, the range in which the routing registers lie.
    // rfind with position 0 can match only at the start of the line, which makes it a test of the
    // prefix.
    CHECK(std::count_if(first.Trace.begin(), first.Trace.end(), [](const std::string &line) {
              return line.rfind("MemWrite(card 0 BAR11 +0x28", 0) == 0 ||
                     line.rfind("MemWrite(card 0 BAR11 +0x29", 0) == 0;
          }) == 12);
    const TCliRun second = sandbox.Run(change);
    CHECK(second.Result.ExitStatus == 0);
    CHECK(second.Result.Output.rfind("unchanged\n", 0) == 0);
    // Discovery and the read frame are still expected, since the program has to read the live
    // codes to learn that nothing differs; the frame that writes is what falls away.
    CheckTrace(second.Trace, OneCardFound + ReadFrame(0));
    // A third process reads the card, so the swap is shown to be in the registers and not merely
    // in the first run's output.
    CHECK(sandbox.Run({"read"}).Result.Output ==
          Routing("EXT-K1", "K2", "K1", "EXT-K2", "none", "none"));
}

// The statuses in the table: 0 success, 1 a failed library call, 2 wrong arguments, 3 a routing
// that is refused, 4 no suitable card, 7 a lock that cannot be had, 9 an internal fault. Status 5,
// a library that cannot be bound, has its own subcase because the library must be removed first.
TEST_CASE("one exit status for each outcome, with nothing on standard output when it fails and "
          "the reason on standard error")
{
    // What a row does to the program's surroundings beyond its scenario.
    enum class TSetting
    {
        None,
        LockFolderMissing, // the lock's folder is not there: the lock cannot be had
        InternalFault,     // the program meets a fault of its own (a test build's seam)
    };
    struct TRow
    {
        const char *scenario;
        std::vector<std::string> arguments;
        int status;
        // An empty list means that the program ended before its first library call. The rows
        // without a lock show that it is taken before discovery, for list as well.
        TLines trace;
        // May be empty, as for the stray argument; a failing row then still requires some text on
        // standard error.
        std::vector<std::string> errors; // lines standard error must hold
        // The default lets a row leave the setting out, so only the rows that need a changed
        // environment name one.
        TSetting setting = TSetting::None;
    };
    // In RegionFails the region is refused from its second request on, so discovery passes and the
    // command's own frame fails; the card must still be closed after it. A refused routing comes
    // after the read frame because UARTs not named count too: UART1=K2 clashes with the K2 that
    // UART2 already has, and UART2=K2 on UnknownCodes still leaves EUART3 at 0xFF without a
    // choice.
    const TRow rows[] = {
        {OneCard, {"read"}, 0, OneCardFound + ReadFrame(0), {}},
        {RegionFails,
         {"read"},
         1,
         OneCardFound + TLines{expect::Open(0), expect::Bar11(0, true), expect::Close(0)},
         {"Chyba knihovny Zavel_OX952"}},
        {RegionFails,
         {"reload"},
         1,
         OneCardFound + TLines{expect::Open(0), expect::Bar11(0, true), expect::Close(0)},
         {"Chyba knihovny Zavel_OX952"}},
        {RegionFails,
         {"write", "UART1=none"},
         1,
         OneCardFound + TLines{expect::Open(0), expect::Bar11(0, true), expect::Close(0)},
         {"Chyba knihovny Zavel_OX952"}},
        {RegionFails,
         {"store"},
         1,
         OneCardFound + TLines{expect::Open(0), expect::Bar11(0, true), expect::Close(0)},
         {"Chyba knihovny Zavel_OX952"}},
        {OtherModelOnly,
         {"restart"},
         4,
         TLines{expect::CardsInSystem()} + expect::Identification(0),
         {"Nenalezena karta VLM-3307Q"}},
        {OneCard, {"read", "stray"}, 2, {}, {}},
        {OneCard,
         {"write", "UART1=K2"},
         3,
         OneCardFound + ReadFrame(0),
         {"Chyba - nelze přiřadit stejný konektor na více UART", "konektor K2: UART1, UART2"}},
        {UnknownCodes,
         {"write", "UART2=K2"},
         3,
         OneCardFound + ReadFrame(0),
         {"Chyba - u některého UART není vybráno připojení", "bez vybraného připojení: EUART3"}},
        {UnknownCodes,
         {"store"},
         3,
         OneCardFound + ReadFrame(0),
         {"Chyba - u některého UART není vybráno připojení",
          "bez vybraného připojení: UART2, EUART3"}},
        {OtherModelOnly,
         {"read"},
         4,
         TLines{expect::CardsInSystem()} + expect::Identification(0),
         {"Nenalezena karta VLM-3307Q"}},
        {"", {"list"}, 4, {expect::CardsInSystem()}, {"Nenalezena žádná karta"}},
        // 6, another program holding the lock for the whole wait, is in tst_card_lock.cpp.
        // Its reason names the lock that cannot be had.
        {OneCard, {"write", "UART1=none"}, 7, {}, {}, TSetting::LockFolderMissing},
        {OneCard, {"list"}, 7, {}, {}, TSetting::LockFolderMissing},
        {OneCard,
         {"read"},
         9,
         {},
         {"Vnitřní chyba programu: a fault for the test"},
         TSetting::InternalFault},
    };
    for (const TRow &row : rows) {
        const std::string command = CommandLine(row.arguments);
        // The status leads the name because the same command line stands in several rows: "read"
        // ends with 0, 1, 4 and 9, depending on the scenario and the setting.
        SUBCASE(RowName(std::to_string(row.status) + ": " + command).c_str())
        {
            TCliSandbox sandbox(row.scenario);
            // These reach the environment of this one run; the list stays empty for a row without
            // a setting.
            TCliSandbox::TVariables variables;
            // The lock's location is pointed at a path in the sandbox that the test does not
            // create.
            if (row.setting == TSetting::LockFolderMissing)
                variables.push_back({"VLM_TEST_CARD_LOCK", sandbox.Path("no such folder")});
            if (row.setting == TSetting::InternalFault)
                variables.push_back({"VLM_TEST_INTERNAL_FAULT", "a fault for the test"});
            const TCliRun run = sandbox.Run(row.arguments, variables);
            INFO(run.Result.Errors);
            CHECK(run.Result.ExitStatus == row.status);
            // The two streams exclude each other here: a failure leaves standard output empty and
            // must give a reason, a success leaves standard error empty.
            if (row.status != 0) {
                CHECK(run.Result.Output.empty());
                CHECK(run.Result.Errors != "");
            } else {
                CHECK(run.Result.Errors == "");
            }
            // The line break belongs to the text searched for, so the expected words must end
            // their line; something may stand before them, and their order is not checked.
            for (const std::string &line : row.errors)
                CHECK(run.Result.Errors.find(line + "\n") != std::string::npos);
            // Only the beginning is compared, up to the path; the reason that follows it is left
            // open.
            if (row.setting == TSetting::LockFolderMissing)
                CHECK(run.Result.Errors.rfind(
                          "Zámek karet nelze získat: " + sandbox.Path("no such folder"), 0) == 0);
            CheckTrace(run.Trace, row.trace);
        }
    }

    SUBCASE("5: the card library cannot be bound; the window's box text names the library")
    {
        TCliSandbox sandbox(OneCard);
        // Has to come before the run, as the program looks for the library when it starts.
        sandbox.RemoveLibrary();
        const TCliRun run = sandbox.Run({"read"});
        CHECK(run.Result.ExitStatus == 5);
        CHECK(run.Result.Output.empty());
        // The first line must open the message, while the line about the file not being found may
        // stand anywhere after it.
        CHECK(run.Result.Errors.rfind("Knihovnu karty " + LibraryName + " se nepodařilo načíst.\n",
                                      0) == 0);
        CHECK(run.Result.Errors.find("Soubor " + LibraryName + " nebyl nalezen.\n") !=
              std::string::npos);
        CHECK(run.Trace.empty());
    }
}

// Each connector's name given to more than one UART: the window's refusal, exit status 3, a
// line for each shared connector naming its UARTs in slot order, and no write.
TEST_CASE("a connector given to two UARTs or more is refused with exit status 3, its UARTs named")
{
    // With all six UARTs at none, the clashes come from the arguments alone. On OneCard, giving K1
    // to EUART3 would also meet the K1 that UART1 already has.
    const char *const Unconnected = "card 0x0401 bus=1 slot=2 serial=SN-N\n"
                                    "routing 0 0 0 0 0 0\n";
    struct TRow
    {
        std::vector<std::string> arguments;
        std::vector<std::string> errors;
    };
    // The UARTs are named in slot order whatever the order of the arguments: "EUART4=EXT-K2
    // EUART2=EXT-K2" is reported as EUART2, EUART4. Three UARTs on one connector share a line, and
    // the last row has two clashes with a line for each.
    const TRow rows[] = {
        {{"write", "UART1=K1", "EUART3=K1"}, {"konektor K1: UART1, EUART3"}},
        {{"store", "--card", "0", "UART2=K2", "EUART4=K2"}, {"konektor K2: UART2, EUART4"}},
        {{"write", "EUART1=EXT-K1", "EUART3=EXT-K1"}, {"konektor EXT-K1: EUART1, EUART3"}},
        {{"write", "EUART4=EXT-K2", "EUART2=EXT-K2"}, {"konektor EXT-K2: EUART2, EUART4"}},
        {{"write", "UART1=K2", "EUART1=K2", "EUART2=K2"}, {"konektor K2: UART1, EUART1, EUART2"}},
        {{"store", "--card", "0", "UART1=K1", "UART2=K1", "EUART1=EXT-K2", "EUART4=EXT-K2"},
         {"konektor K1: UART1, UART2", "konektor EXT-K2: EUART1, EUART4"}},
    };
    for (const TRow &row : rows) {
        const std::string command = CommandLine(row.arguments);
        SUBCASE(RowName(command).c_str())
        {
            TCliSandbox sandbox(Unconnected);
            const TCliRun run = sandbox.Run(row.arguments);
            INFO(run.Result.Errors);
            CHECK(run.Result.ExitStatus == 3);
            CHECK(run.Result.Output.empty());
            // The expected text is built whole and compared for equality, so an additional line,
            // or the lines in another order, fails the row.
            std::string errors = "Chyba - nelze přiřadit stejný konektor na více UART\n";
            for (const std::string &line : row.errors)
                errors += line + "\n";
            CHECK(run.Result.Errors == errors);
            // The scenario has one card of the model at index 0, so OneCardFound fits it. The
            // trace ends with the read: the clash is found before a frame for writing is opened.
            CheckTrace(run.Trace, OneCardFound + ReadFrame(0));
        }
    }
}

TEST_CASE("refused arguments touch no card beyond discovery")
{
    struct TRow
    {
        std::vector<std::string> arguments;
        int status;
        // False where the arguments alone are enough to refuse, with an empty trace; true where
        // the program must first know which cards there are, with discovery and nothing after it.
        bool discovers; // the refusal needs the card list
        // A piece of the message, found anywhere on standard error, as the text around it is not
        // what the row is about.
        const char *error;
    };
    // Run on TwoCards, where index 0 is another model and 1 and 2 are of the model. The wrong
    // assignments name card 1, so the missing choice of a card cannot be what refuses them.
    // Without a choice, write, store, reload and restart are refused with status 2, while read
    // would take the first card. An index or serial number that matches no card of the model gives
    // status 4.
    const TRow rows[] = {
        {{"write", "--card", "1", "UART9=K1"}, 2, false, "neznámý UART \"UART9\""},
        {{"write", "--card", "1", "UART1=K9"}, 2, false, "neznámý konektor \"K9\""},
        {{"write", "--card", "1", "UART1=K1", "UART1=K2"}, 2, false, "UART1 je zadán vícekrát"},
        {{"write", "--card", "1", "UART1="}, 2, false, "u UART1 chybí konektor"},
        {{"write", "--card", "1", "UART1"}, 2, false, "neplatné přiřazení \"UART1\""},
        {{"store", "--card", "1", "=K1"}, 2, false, "neznámý UART \"\""},
        {{"read", "stray"}, 2, false, "stray"},
        {{"list", "--card", "1"}, 2, false, "--card"},
        {{"read", "--card"}, 2, false, "--card"},
        {{"read", "--card", "x"}, 2, false, "x"},
        {{"read", "--card", "1", "--serial", "SN-1"}, 2, false, "--serial"},
        {{"write", "--serial", "", "UART1=K1"}, 2, false, "--serial"},
        {{"erase"}, 2, false, "erase"},
        {{"--wait", "-1", "list"}, 2, false, "--wait"},
        {{"list", "--wait", "soon"}, 2, false, "--wait"},
        {{"--wait"}, 2, false, "--wait"},
        {{}, 2, false, "vlm3307q-uart --help"},
        {{"read", "--card", "7"}, 4, true, "Karta VLM-3307Q s indexem 7 nenalezena"},
        // The card of another model is no card of the model.
        {{"restart", "--card", "0"}, 4, true, "Karta VLM-3307Q s indexem 0 nenalezena"},
        {{"reload", "--serial", "SN-9"}, 4, true, "sériovým číslem SN-9 nenalezena"},
        {{"write", "UART1=K1"}, 2, true, "V PC je více karet VLM-3307Q"},
        {{"store"}, 2, true, "--card N nebo --serial SN"},
        {{"reload"}, 2, true, "--card N nebo --serial SN"},
        {{"restart"}, 2, true, "--card N nebo --serial SN"},
    };
    for (const TRow &row : rows) {
        const std::string command = CommandLine(row.arguments);
        SUBCASE(RowName(command).c_str())
        {
            TCliSandbox sandbox(TwoCards);
            const TCliRun run = sandbox.Run(row.arguments);
            INFO(run.Result.Errors);
            CHECK(run.Result.ExitStatus == row.status);
            CHECK(run.Result.Output.empty());
            CHECK(run.Result.Errors.find(row.error) != std::string::npos);
            CheckTrace(run.Trace, row.discovers ? TwoCardsFound : TLines{});
        }
    }
}

TEST_CASE("--help lists the commands and every name")
{
    TCliSandbox sandbox(OneCard);
    const TCliRun run = sandbox.Run({"--help"});
    CHECK(run.Result.ExitStatus == 0);
    // RoutingChoices holds the window's full texts, so the help is checked for a long name as well
    // as for the short ones.
    for (const char *name : {"list", "read", "write", "reload", "store", "restart", "--json",
                             "UART1", "EUART4", "EXT-K2", "none", RoutingChoices[4]})
        CHECK(run.Result.Output.find(name) != std::string::npos);
    // Help is printed without discovery, so it needs no card.
    CHECK(run.Trace.empty());
}

// The runs place --json before the command, among its arguments and at the end, and expect the
// same form of result from each place.
TEST_CASE("--json gives one object with the same content")
{
    using nlohmann::json;
    TCliSandbox sandbox(TwoCards);

    const TCliRun read = sandbox.Run({"--json", "read", "--card", "2"});
    // REQUIRE ends the test here on failure; parsing output that is not JSON would otherwise throw
    // and hide the exit status.
    REQUIRE(read.Result.ExitStatus == 0);
    const json result = json::parse(read.Result.Output);
    CHECK(result["command"] == "read");
    REQUIRE(result["cards"].size() == 2);
    // The comparison covers the whole object, so a member added to a card's entry fails here as
    // well as a changed value.
    CHECK(result["cards"][0] == json{{"index", 1},
                                     {"bus", 3},
                                     {"slot", 5},
                                     {"serial", "SN-1"},
                                     {"text", "VLM-3307Q (Index=1, BUS=3, SLOT=5, sn. SN-1)"}});
    CHECK(result["card"]["index"] == 2);
    CHECK(result["card"]["serial"] == "SN-2");
    REQUIRE(result["routing"].size() == 6);
    // RoutingChoices follows the order of the window's list, not the codes in the registers. Card
    // 2's EUART3 holds code 1, EXT-K1, whose text is at position 3; for none both are 0.
    CHECK(result["routing"]["UART1"] == json{{"connector", "none"}, {"text", RoutingChoices[0]}});
    CHECK(result["routing"]["EUART3"] ==
          json{{"connector", "EXT-K1"}, {"text", RoutingChoices[3]}});
    CHECK(result["status"] == "Aktuální nastavení načteno");
    // The member belongs to commands that write, so a read leaves it out instead of giving false.
    CHECK_FALSE(result.contains("changed"));

    // Card 2 starts with 0 0 3 4 1 2, so K1 is EUART1's. UART1=K1 alone would be refused as a
    // clash; releasing EUART1 in the same command gives 3 0 0 4 1 2.
    const std::vector<std::string> change{"write",  "--card",   "2",
                                          "--json", "UART1=K1", "EUART1=none"};
    const json changed = json::parse(sandbox.Run(change).Result.Output);
    CHECK(changed["changed"] == true);
    CHECK(changed["routing"]["UART1"]["connector"] == "K1");
    CHECK(changed["status"] == "Aktuální nastavení zapsáno");
    // The same sandbox and arguments again: the card now holds the routing asked for, so the
    // member is present and false.
    const json unchanged = json::parse(sandbox.Run(change).Result.Output);
    CHECK(unchanged["changed"] == false);

    const json listed = json::parse(sandbox.Run({"list", "--json"}).Result.Output);
    CHECK(listed["cards"].size() == 2);
    // A list works on no single card, so neither a chosen card nor a routing is part of its
    // result.
    CHECK_FALSE(listed.contains("card"));
    CHECK_FALSE(listed.contains("routing"));

    // A card list entry in another register: no selection is null.
    TCliSandbox unknown(UnknownCodes);
    const json incomplete = json::parse(unknown.Run({"read", "--json"}).Result.Output);
    // Code 7 has no connector. Null keeps it apart from code 0, which is the connector "none" with
    // a text of its own.
    CHECK(incomplete["routing"]["UART2"] == json{{"connector", nullptr}, {"text", nullptr}});

    // Bus and slot as the library reports them, the card list's numbers; not the table's bytes.
    TCliSandbox wide("card 0x0401 bus=300 slot=70000 serial=WIDE\n");
    // Both numbers are too large for narrow fields: 300 cut to a byte would read 44, and 70000 cut
    // to 16 bits would read 4464.
    const json far = json::parse(wide.Run({"read", "--json"}).Result.Output);
    CHECK(far["card"]["bus"] == 300);
    CHECK(far["card"]["slot"] == 70000);
    CHECK(far["cards"][0]["text"] == "VLM-3307Q (Index=0, BUS=300, SLOT=70000, sn. WIDE)");
}

TEST_CASE("-v puts the window's status text on standard error, the result unchanged")
{
    struct TRow
    {
        std::vector<std::string> arguments;
        std::string status;
    };
    // Run on OneCard, where UART1 already has K1. The two writes therefore take different ways:
    // "none" changes the routing, and "K1" finds nothing to change and has another status text.
    const TRow rows[] = {
        {{"list"}, "Ok"},
        {{"read"}, "Aktuální nastavení načteno"},
        {{"write", "UART1=none"}, "Aktuální nastavení zapsáno"},
        {{"write", "UART1=K1"}, "Beze změny, nic nezapsáno"},
        {{"reload"}, "Nastavení z EEPROM načteno"},
        {{"store"}, "Nastavení do EEPROM zapsáno"},
        {{"restart"}, "Karta restartována"},
    };
    for (const TRow &row : rows) {
        const std::string command = CommandLine(row.arguments);
        SUBCASE(RowName(command).c_str())
        {
            // The quiet and the verbose run have a sandbox each, because a write changes the card.
            // In a shared one the second "write UART1=none" would find its routing already set and
            // print "unchanged".
            TCliSandbox quiet(OneCard);
            const TCliRun plain = quiet.Run(row.arguments);
            std::vector<std::string> verboseArguments{"-v"};
            verboseArguments.insert(verboseArguments.end(), row.arguments.begin(),
                                    row.arguments.end());
            TCliSandbox told(OneCard);
            const TCliRun verbose = told.Run(verboseArguments);
            CHECK(plain.Result.ExitStatus == 0);
            CHECK(plain.Result.Errors == "");
            CHECK(verbose.Result.ExitStatus == 0);
            // Equality, so -v adds the status line and nothing else to standard error.
            CHECK(verbose.Result.Errors == row.status + "\n");
            CHECK(verbose.Result.Output == plain.Result.Output);
        }
    }
}

namespace {

// True for an empty text. The cast matters where char is signed: a byte of a UTF-8 letter would be
// negative there and pass as less than 0x80.
bool Ascii(const std::string &text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The ELF header of a library for the other class (32-bit x86 beside a 64-bit program), or on
// Windows the simulated DLL of the other bitness, which the test run names.
std::string OtherBitnessLibrary()
{
#ifdef _WIN32
    const char *path = std::getenv("VLM_OTHER_BITNESS_DLL");
    // Stops the test before the null pointer could reach u8path.
    REQUIRE_MESSAGE(path != nullptr, "VLM_OTHER_BITNESS_DLL names the other bitness's DLL");
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
#else
    // 64 bytes is the size of a 64-bit ELF header, the longer of the two classes. There is no code
    // behind it: the header alone has to tell the program which bitness the file is.
    std::string head(64, '\0');
    // The signature is written as two literals because a hexadecimal escape takes in every
    // hexadecimal digit after it, and the E of ELF would be read as one.
    head.replace(0, 4,
                 "\x7F"
                 "ELF");
    // 1 stands for 32-bit and 2 for 64-bit, so a 64-bit test program writes 1 and gets a library
    // of the class it cannot load.
    head[4] = sizeof(void *) == 8 ? 1 : 2; // the class
    head[5] = 1;                           // little-endian
    head[6] = 1;
    // The type, machine and version fields are wider than a byte. In little-endian order their low
    // byte comes first, so setting that one is enough and the zeros after it complete the value.
    head[16] = 3;                            // a shared object
    head[18] = sizeof(void *) == 8 ? 3 : 62; // i386 or x86-64
    head[20] = 1;
    return head;
#endif
}

// The bitness of the library that stands in for the right one, as the message gives it: a 64-bit
// test program expects "32".
const std::string OtherBits = sizeof(void *) == 8 ? "32" : "64";

} // namespace

TEST_CASE("--json gives one object on failure too, its exit status the process's")
{
    using nlohmann::json;
    struct TRow
    {
        const char *scenario;
        std::vector<std::string> arguments;
        int status;
        // A json value rather than a string, so that the row with the unknown command "erase" can
        // expect null.
        json command;
        // The same text is expected in two places: as the end of a line on standard error and as
        // the message member of the JSON.
        std::string message;
        // Compared as a complete list, in order; an empty one expects an empty array, not a
        // missing member.
        std::vector<std::string> details;
        // 0 differs from -1: discovery took place and found no card of the model, so the member is
        // there as an empty array.
        int cards; // -1: no card list is known
        // In the rows with TwoCards the list is known and the card is not, because no card was
        // chosen or index 7 matches none.
        bool card; // the card worked on is known
        // Null expects the member to be absent. In this table only the failed library call has a
        // kind.
        const char *kind = nullptr;
    };
    const TRow rows[] = {
        {RegionFails,
         {"--json", "read"},
         1,
         "read",
         "Chyba knihovny Zavel_OX952",
         {"OX952_BAR11_BaseAdr vrátila 256"},
         1,
         true,
         "library-status"},
        {OneCard,
         {"--json", "read", "stray"},
         2,
         "read",
         "vlm3307q-uart: The following argument was not expected: stray",
         {"Nápověda: vlm3307q-uart --help"},
         -1,
         false},
        {OneCard,
         {"--json", "erase"},
         2,
         nullptr,
         "vlm3307q-uart: neznámý příkaz \"erase\"",
         {"Nápověda: vlm3307q-uart --help"},
         -1,
         false},
        {TwoCards,
         {"write", "UART1=K1", "--json"},
         2,
         "write",
         "V PC je více karet VLM-3307Q; zvolte kartu pomocí --card N nebo --serial SN",
         {},
         2,
         false},
        {OneCard,
         {"--json", "write", "UART1=K2"},
         3,
         "write",
         "Chyba - nelze přiřadit stejný konektor na více UART",
         {"konektor K2: UART1, UART2"},
         1,
         true},
        {UnknownCodes,
         {"--json", "store"},
         3,
         "store",
         "Chyba - u některého UART není vybráno připojení",
         {"bez vybraného připojení: UART2, EUART3"},
         1,
         true},
        {OtherModelOnly, {"--json", "read"}, 4, "read", "Nenalezena karta VLM-3307Q", {}, 0, false},
        {"", {"list", "--json"}, 4, "list", "Nenalezena žádná karta", {}, 0, false},
        {TwoCards,
         {"--json", "read", "--card", "7"},
         4,
         "read",
         "Karta VLM-3307Q s indexem 7 nenalezena",
         {},
         2,
         false},
    };
    for (const TRow &row : rows) {
        const std::string command = CommandLine(row.arguments);
        SUBCASE(RowName(std::to_string(row.status) + ": " + command).c_str())
        {
            TCliSandbox sandbox(row.scenario);
            const TCliRun run = sandbox.Run(row.arguments);
            INFO(run.Result.Output);
            CHECK(run.Result.ExitStatus == row.status);
            // The messages hold Czech letters, so plain ASCII output means that the JSON escapes
            // them. Parsing turns the escapes back into UTF-8, and the comparisons below can use
            // the texts as written here.
            CHECK(Ascii(run.Result.Output));
            CHECK(run.Result.Errors.find(row.message + "\n") != std::string::npos);
            const json result = json::parse(run.Result.Output);
            CHECK(result["command"] == row.command);
            // A script that keeps only the output can still learn the status, so the two must
            // agree.
            CHECK(result["error"]["exit_status"] == run.Result.ExitStatus);
            CHECK(result["error"]["message"] == row.message);
            CHECK(result["error"]["details"] == json(row.details));
            if (row.kind)
                CHECK(result["error"]["kind"] == row.kind);
            else
                CHECK_FALSE(result["error"].contains("kind"));
            CHECK_FALSE(result.contains("routing"));
            CHECK(result.contains("cards") == (row.cards >= 0));
            if (row.cards >= 0)
                CHECK(result["cards"].size() == size_t(row.cards));
            CHECK(result.contains("card") == row.card);
        }
    }

    SUBCASE("5: the card library cannot be bound")
    {
        TCliSandbox sandbox(OneCard);
        sandbox.RemoveLibrary();
        const TCliRun run = sandbox.Run({"restart", "--json"});
        CHECK(run.Result.ExitStatus == 5);
        CHECK(Ascii(run.Result.Output));
        const json result = json::parse(run.Result.Output);
        CHECK(result["command"] == "restart");
        CHECK(result["error"]["exit_status"] == 5);
        CHECK(result["error"]["kind"] == "missing");
        CHECK(result["error"]["message"] ==
              "Knihovnu karty " + LibraryName + " se nepodařilo načíst.");
        // Guards the access to the second detail; the first one is not compared.
        REQUIRE(result["error"]["details"].size() == 2);
        CHECK(result["error"]["details"][1] == "Soubor " + LibraryName + " nebyl nalezen.");
        // Without a library there is no discovery, so the list is left out and not given as empty.
        CHECK_FALSE(result.contains("cards"));
    }
}

TEST_CASE("a card library of the other bitness is named, with the window's advice")
{
    TCliSandbox sandbox(OneCard);
    // The file under the library's name is there but holds the other bitness, which must lead to
    // another reason than a missing file: the kind is "other-bitness" here and "missing" when the
    // library is removed.
    sandbox.ReplaceLibrary(OtherBitnessLibrary());

    const TCliRun run = sandbox.Run({"list"});
    CHECK(run.Result.ExitStatus == 5);
    CHECK(run.Result.Output == "");
    INFO(run.Result.Errors);
    CHECK(run.Result.Errors.rfind("Knihovnu karty " + LibraryName + " se nepodařilo načíst.\n",
                                  0) == 0);
    CHECK(run.Result.Errors.find(LibraryName + " je " + OtherBits + "bitová knihovna") !=
          std::string::npos);
    CHECK(run.Trace.empty());

    const nlohmann::json result =
        nlohmann::json::parse(sandbox.Run({"--json", "list"}).Result.Output);
    CHECK(result["error"]["exit_status"] == 5);
    CHECK(result["error"]["kind"] == "other-bitness");
}

namespace {
// The order counts: the JSON array is compared with it position by position, and the diagnose
// tests pick out entries by number, 4 for Open, 5 for Close and 7 for BAR13.
const std::vector<std::string> Functions{
    "OX952_CardsInSystem", "OX952_Card_DID", "OX952_Card_BUS",      "OX952_Card_SLOT",
    "OX952_Open",          "OX952_Close",    "OX952_BAR11_BaseAdr", "OX952_BAR13_BaseAdr",
    "OX952_MemWrite",      "OX952_MemRead"};

// The library's path as JSON gives it ends in its name.
void CheckLibraryPath(const nlohmann::json &library)
{
    const std::string path = library["path"];
    // Longer and not equal, so a bare file name without its folder is not accepted as a path.
    CHECK(path.size() > LibraryName.size());
    CHECK(path.compare(path.size() - LibraryName.size(), LibraryName.size(), LibraryName) == 0);
}
} // namespace

// A version query touches no hardware: no card call, and no wait for the lock another program
// holds.
TEST_CASE("--version names the program, the library file bound and each function's export, "
          "with no card call and no lock")
{
    using nlohmann::json;
    TCliSandbox sandbox(OneCard);
    // Holds the card lock until the end of the test, so each version query below runs while
    // another holder has it.
    const TLockHolder holder;
    REQUIRE(holder.Held());
    const auto start = std::chrono::steady_clock::now();

    const TCliRun text = sandbox.Run({"--version"});
    CHECK(text.Result.ExitStatus == 0);
    CHECK(text.Result.Errors == "");
    CHECK(text.Result.Output.rfind("vlm3307q-uart 1.", 0) == 0);
    // Which build answered; a program started directly was handed over to by none.
    const std::string bits = std::to_string(sizeof(void *) * 8);
    // The line break in front makes this a whole line: a program that had been handed over to
    // would have more to say about the build.
    CHECK(text.Result.Output.find("\nprogram: " + bits + "bitový\n") != std::string::npos);
    CHECK(text.Result.Output.find(LibraryName + "\n") != std::string::npos);
    for (const std::string &function : Functions)
        CHECK(text.Result.Output.find("  " + function + ": ") != std::string::npos);
    // Diagnose puts what it learned from calling a function in brackets after the export. A
    // version query calls none, so no bracket may appear.
    CHECK(text.Result.Output.find("(") == std::string::npos);
    CHECK(text.Trace.empty());

    const TCliRun asJson = sandbox.Run({"--version", "--json"});
    CHECK(asJson.Result.ExitStatus == 0);
    CHECK(asJson.Trace.empty());
    const json version = json::parse(asJson.Result.Output);
    CheckLibraryPath(version["library"]);
    CHECK(version["build"] == json({{"bits", sizeof(void *) * 8},
                                    {"handed_over", false},
                                    {"host_bits", sizeof(void *) * 8}}));
    REQUIRE(version["library"]["functions"].size() == Functions.size());
    for (size_t i = 0; i < Functions.size(); ++i) {
        CHECK(version["library"]["functions"][i]["name"] == Functions[i]);
        const std::string exported = version["library"]["functions"][i]["export"];
        // The function's name has to be contained in the export's name and need not equal it,
        // which leaves room for a decorated name.
        CHECK(exported.find(Functions[i]) != std::string::npos);
        CHECK_FALSE(version["library"]["functions"][i].contains("convention"));
    }
    CHECK_FALSE(version.contains("lock"));
    // Both runs together took far less than the 10 s a wait for the lock would.
    CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(8));

    // The same query without a library: it still succeeds and tells why nothing was bound, whereas
    // the card commands end with status 5.
    sandbox.RemoveLibrary();
    const TCliRun unbound = sandbox.Run({"--version"});
    CHECK(unbound.Result.ExitStatus == 0);
    CHECK(unbound.Result.Output.find("Soubor " + LibraryName + " nebyl nalezen.") !=
          std::string::npos);
}

TEST_CASE("diagnose makes list's discovery and tells each function's convention and the lock's "
          "state")
{
    using nlohmann::json;
    TCliSandbox sandbox(OneCard);

    const TCliRun text = sandbox.Run({"diagnose"});
    CHECK(text.Result.ExitStatus == 0);
    CHECK(text.Result.Errors == "");
    CHECK(text.Result.Output.rfind("vlm3307q-uart 1.", 0) == 0);
    for (const std::string &function : Functions)
        CHECK(text.Result.Output.find("  " + function + ": ") != std::string::npos);
    // The line is checked to its end, name and state together, with the lock's name taken from the
    // program's own lock class.
    CHECK(text.Result.Output.find("zámek karet: " + platform::TCardLock::Name() + ": volný\n") !=
          std::string::npos);
    CHECK(text.Result.Output.find("hledání karet: Ok\n") != std::string::npos);
    // A convention shows only in a call, so diagnose makes list's discovery and nothing more.
    CHECK(text.Trace == sandbox.Run({"list"}).Trace);

    const TCliRun asJson = sandbox.Run({"diagnose", "--json"});
    CHECK(asJson.Result.ExitStatus == 0);
    const json report = json::parse(asJson.Result.Output);
    CheckLibraryPath(report["library"]);
    REQUIRE(report["library"]["functions"].size() == Functions.size());
    for (size_t i = 0; i < Functions.size(); ++i) {
        CHECK(report["library"]["functions"][i]["name"] == Functions[i]);
        // The simulated library's 32-bit build is __stdcall; discovery never asks for BAR13.
        const std::string convention = report["library"]["functions"][i]["convention"];
        // A build with a single calling convention reports "native" and is done. Otherwise a
        // function's convention is known once it has been called, which leaves BAR13 as "not yet
        // called".
        if (convention != "native")
            CHECK(convention ==
                  (Functions[i] == "OX952_BAR13_BaseAdr" ? "not yet called" : "stdcall"));
    }
    CHECK(report["lock"]["name"] == platform::TCardLock::Name());
    CHECK(report["lock"]["state"] == "free");
    CHECK(report["status"] == "Ok");
    // Each function's last call as discovery made it: BAR13 is never asked for.
    CHECK(report["library"]["functions"][5]["last_call"] ==
          json({{"state", "returned"}, {"result", 0}}));
    CHECK(report["library"]["functions"][7]["last_call"] == json({{"state", "not-called"}}));
    CHECK(text.Result.Output.find("  OX952_Close: OX952_Close (") != std::string::npos);
    // The search runs across the line break: as BAR11's line follows Close's in the order of
    // Functions, the result found is Close's and not another function's.
    CHECK(text.Result.Output.find(", returned 0)\n  OX952_BAR11_BaseAdr") != std::string::npos);

    {
        const TLockHolder holder;
        REQUIRE(holder.Held());
        // With a wait of 0 the program does not stay for the lock. The busy lock is a finding of
        // diagnose, not a failure, so the status is 0; without the lock it makes no discovery, and
        // the trace stays empty.
        const TCliRun busy = sandbox.Run({"diagnose", "--json", "--wait", "0"});
        CHECK(busy.Result.ExitStatus == 0);
        CHECK(busy.Trace.empty());
        const json held = json::parse(busy.Result.Output);
        CHECK(held["lock"]["state"] == "busy");
        CHECK(held["lock"]["message"] == "Karta je používána jiným programem");
    }

    // A lock that cannot be had is likewise reported in the lock's line with status 0, where list
    // and write end with status 7.
    const TCliRun failed =
        sandbox.Run({"diagnose"}, {{"VLM_TEST_CARD_LOCK", sandbox.Path("none")}});
    CHECK(failed.Result.ExitStatus == 0);
    CHECK(failed.Result.Output.find("zámek karet: ") != std::string::npos);
    CHECK(failed.Result.Output.find(": Zámek karet nelze získat: ") != std::string::npos);
}

// A call that ends the library's use is the one whose state says so, in the text and in JSON.
TEST_CASE("diagnose tells each function's last call, the one that faulted included")
{
    using nlohmann::json;
    // The fault line is added to OneCard's scenario and strikes the first call of Close, so the
    // functions before it in discovery have already returned.
    TCliSandbox sandbox(std::string(OneCard) + "fault Close kind=access-violation call=1\n");
    const TCliRun text = sandbox.Run({"diagnose"});
    CHECK(text.Result.ExitStatus == 1);
    CHECK(text.Result.Output.find(", library-fault)\n  OX952_BAR11_BaseAdr") != std::string::npos);

    // A new process counts its calls from the start, so the fault strikes this run in the same
    // way.
    const TCliRun asJson = sandbox.Run({"diagnose", "--json"});
    CHECK(asJson.Result.ExitStatus == 1);
    const json report = json::parse(asJson.Result.Output);
    CHECK(report["error"]["kind"] == "library-fault");
    CHECK(report["error"]["function"] == "OX952_Close");
    REQUIRE(report["library"]["functions"].size() == Functions.size());
    CHECK(report["library"]["functions"][5]["name"] == "OX952_Close");
    // The object has no result member, since a call that faulted returned nothing; Open, called
    // before it, still shows its 0.
    CHECK(report["library"]["functions"][5]["last_call"] == json({{"state", "library-fault"}}));
    CHECK(report["library"]["functions"][4]["last_call"] ==
          json({{"state", "returned"}, {"result", 0}}));
}

// Not abort(), whose exit status a script would take for one of the statuses above.
TEST_CASE("a fault of the program's own ends with exit status 9, in JSON of the kind internal")
{
    TCliSandbox sandbox(OneCard);
    const TCliSandbox::TVariables fault{{"VLM_TEST_INTERNAL_FAULT", "a fault for the test"}};
    const TCliRun text = sandbox.Run({"read"}, fault);
    CHECK(text.Result.ExitStatus == 9);
    CHECK(text.Result.Output == "");
    CHECK(text.Result.Errors == "Vnitřní chyba programu: a fault for the test\n");
    CHECK(text.Trace.empty());

    // The command is expected in the result although the fault comes before any card call, so the
    // arguments have been read by then.
    const TCliRun asJson = sandbox.Run({"--json", "store", "UART1=none"}, fault);
    CHECK(asJson.Result.ExitStatus == 9);
    const nlohmann::json result = nlohmann::json::parse(asJson.Result.Output);
    CHECK(result["command"] == "store");
    CHECK(result["error"]["exit_status"] == 9);
    CHECK(result["error"]["message"] == "Vnitřní chyba programu: a fault for the test");
    CHECK(result["error"]["kind"] == "internal");

    // The seam is the test build's alone: without it the same run reads the card.
    CHECK(sandbox.Run({"read"}).Result.ExitStatus == 0);
}

// The card keeps EUART2's and EUART4's registers (a broken driver or bus): the write's read-back
// sees it, and the routing the card had is put back.
TEST_CASE("a routing the card does not take ends with exit status 1, each UART named, is put "
          "back and not stored")
{
    // The two refused offsets are the registers of EUART2 and EUART4. The EEPROM starts with the
    // same codes as the registers, so a reload at the end shows whether a store reached it.
    const char *const Deaf = "card 0x0401 bus=1 slot=2 serial=SN-A\n"
                             "routing 3 4 1 2 0 0\n"
                             "eeprom 3 4 1 2 0 0\n"
                             "refuse-writes 0x28C 0x294\n";
    // Names the UARTs whose routing after the putting back differs from the chosen one. EUART3 is
    // missing because none was chosen for it and none is what it has.
    const std::string message = "Karta nastavení nepřijala, vráceno předchozí nastavení; jinak než "
                                "zvoleno: COM PC UART1, COM PC UART2, EUART1, EUART2, EUART4";
    // UART1=EXT-K1, UART2=EXT-K2, EUART1=K1, EUART2=K2 (kept as EXT-K2), EUART4=K2 written
    // where none stays.
    const std::vector<std::string> changes{"UART1=EXT-K1", "UART2=EXT-K2", "EUART1=K1",
                                           "EUART2=none", "EUART4=K2"};
    // The first two lines tell what the read-back found. Chosen was 1 2 3 0 0 4; with EUART2
    // staying at 2 and EUART4 at 0, the card held 1 2 3 2 0 0. The last line gives the routing
    // after the old one was put back.
    const std::vector<std::string> details{
        "EUART2: zapsáno nepřipojeno, karta drží EXT-K2",
        "EUART4: zapsáno K2, karta drží nepřipojeno",
        "nyní na kartě: UART1 K1, UART2 K2, EUART1 EXT-K1, EUART2 EXT-K2, EUART3 nepřipojeno, "
        "EUART4 nepřipojeno"};
    // Writing, reading back and putting back 3 4 1 2 0 0 happen in one frame, with the card open
    // throughout. Write and store share this expectation.
    const TLines written = OneCardFound + ReadFrame(0) +
                           expect::Frame(0, expect::PutRouting(0, {1, 2, 3, 0, 0, 4}) +
                                                expect::PutBack(0, {3, 4, 1, 2, 0, 0}));
    for (const char *command : {"write", "store"}) {
        SUBCASE(command)
        {
            TCliSandbox sandbox(Deaf);
            const TCliRun run = sandbox.Run(std::vector<std::string>{command} + changes);
            CHECK(run.Result.ExitStatus == 1);
            CHECK(run.Result.Output == "");
            std::string errors = message + "\n";
            for (const std::string &line : details)
                errors += line + "\n";
            CHECK(run.Result.Errors == errors);
            // A store sends no EEPROM command after it.
            CheckTrace(run.Trace, written);

            // The same sandbox serves again: since the first run put the old routing back, this
            // one starts from the same registers and fails in the same way.
            const TCliRun asJson =
                sandbox.Run(std::vector<std::string>{"--json", command} + changes);
            CHECK(asJson.Result.ExitStatus == 1);
            const nlohmann::json result = nlohmann::json::parse(asJson.Result.Output);
            CHECK(result["error"]["exit_status"] == 1);
            CHECK(result["error"]["kind"] == "write-not-taken");
            CHECK(result["error"]["message"] == message);
            CHECK(result["error"]["details"] == nlohmann::json(details));
            CHECK(result["error"]["uarts"]["EUART2"] ==
                  nlohmann::json({{"written", "none"}, {"card", "EXT-K2"}}));
            // UART1 took its new code, yet "card" says K1: the member gives what the card holds
            // after the putting back, not what the read-back saw.
            CHECK(result["error"]["uarts"]["UART1"] ==
                  nlohmann::json({{"written", "EXT-K1"}, {"card", "K1"}}));
            CHECK_FALSE(result.contains("changed"));
            // What the card holds, put back.
            CHECK(result["routing"]["UART1"]["connector"] == "K1");
            CHECK(result["routing"]["EUART4"]["connector"] == "none");

            // The live routing and the EEPROM kept what they held.
            CHECK(sandbox.Run({"read"}).Result.Output ==
                  Routing("K1", "K2", "EXT-K1", "EXT-K2", "none", "none"));
            CHECK(sandbox.Run({"reload"}).Result.Output ==
                  Routing("K1", "K2", "EXT-K1", "EXT-K2", "none", "none"));
        }
    }
}

// An EEPROM that takes the store command and stores nothing: the reload after the store brings
// its old routing back, which the command line tells per UART; the card then runs what was set.
TEST_CASE("a store the EEPROM does not take ends with exit status 1, and the card runs the routing "
          "set")
{
    const std::string Worn = std::string(OneCard) + "eeprom-ignores-store\n";
    // Applied to the live 3 4 1 2 0 0 this gives 3 4 0 2 1 0, while the EEPROM keeps 1 2 3 4 0 0.
    // They differ in every UART but EUART4.
    const std::vector<std::string> store{"store", "EUART1=none", "EUART3=EXT-K1"};
    TCliSandbox sandbox(Worn);
    const TCliRun run = sandbox.Run(store);
    CHECK(run.Result.ExitStatus == 1);
    CHECK(run.Result.Output == "");
    CHECK(run.Result.Errors ==
          "EEPROM nastavení nepřijala (COM PC UART1, COM PC UART2, EUART1, EUART2, EUART3), karta "
          "běží se zvoleným nastavením\n"
          "UART1: zapsáno K1, EEPROM drží EXT-K1\n"
          "UART2: zapsáno K2, EEPROM drží EXT-K2\n"
          "EUART1: zapsáno nepřipojeno, EEPROM drží K1\n"
          "EUART2: zapsáno EXT-K2, EEPROM drží K2\n"
          "EUART3: zapsáno EXT-K1, EEPROM drží nepřipojeno\n"
          "nyní na kartě: UART1 K1, UART2 K2, EUART1 nepřipojeno, EUART2 EXT-K2, EUART3 EXT-K1, "
          "EUART4 nepřipojeno\n");
    const std::array<uint8_t, 6> codes{3, 4, 0, 2, 1, 0};
    // The reload after the store overwrites the registers with the EEPROM's old codes, so the
    // chosen ones are written once more. PutBack is given the new routing here, unlike after a
    // refused write, where it gets the old one.
    CheckTrace(run.Trace,
               OneCardFound + ReadFrame(0) +
                   expect::Frame(0, expect::PutRouting(0, codes) + Eeprom(0, 1) + Eeprom(0, 2) +
                                        expect::ReadRouting(0) + expect::PutBack(0, codes)));
    CHECK(sandbox.Run({"read"}).Result.Output ==
          Routing("K1", "K2", "none", "EXT-K2", "EXT-K1", "none"));

    // The card already runs this routing, yet the store is carried out and fails again: equal live
    // codes do not make a store unnecessary.
    const TCliRun asJson = sandbox.Run(std::vector<std::string>{"--json"} + store);
    CHECK(asJson.Result.ExitStatus == 1);
    const nlohmann::json result = nlohmann::json::parse(asJson.Result.Output);
    CHECK(result["error"]["kind"] == "eeprom-not-taken");
    CHECK(result["error"]["uarts"]["EUART3"] ==
          nlohmann::json({{"written", "EXT-K1"}, {"card", "EXT-K1"}, {"eeprom", "none"}}));
    // The JSON has an entry for EUART4 although its three values agree, while the text on standard
    // error leaves it out.
    CHECK(result["error"]["uarts"]["EUART4"] ==
          nlohmann::json({{"written", "none"}, {"card", "none"}, {"eeprom", "none"}}));
    CHECK(result["routing"]["EUART3"]["connector"] == "EXT-K1");
    // The EEPROM still holds its own.
    CHECK(sandbox.Run({"reload"}).Result.Output == OneCardEeprom);
}
