// The command line as a process of its own against the built simulated library: the card calls
// each command makes, in order, as the window's tables of cases expect them; its exit statuses;
// arguments it refuses before touching a card; and its JSON.

#include "CliSandbox.h"
#include "Routing.h"
#include "SimFixture.h"

#include <doctest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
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
const char *const OtherModelOnly = "card 0x0402 bus=2 slot=4 serial=OTHER\n";
// Discovery succeeds; the card's region cannot be had afterwards.
const char *const RegionFails = "card 0x0401 bus=1 slot=2 serial=SN-A\n"
                                "fail BAR11_BaseAdr card=0 from=2\n";

// The waits are the program's own, not library calls, so the library's trace has none.
TLines WithoutWaits(TLines lines)
{
    lines.erase(std::remove(lines.begin(), lines.end(), expect::Sleep(10)), lines.end());
    return lines;
}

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
const TLines OneCardFound = Discovery(1, 0);
const TLines TwoCardsFound = Discovery(3, 1);

// An EEPROM command as the library sees it: without the program's wait.
TLines Eeprom(uint32_t card, uint32_t command)
{
    return WithoutWaits(expect::EepromCommand(card, command));
}

TLines ReadFrame(uint32_t card)
{
    return expect::Frame(card, expect::ReadRouting(card));
}

std::string Routing(const char *uart1, const char *uart2, const char *euart1, const char *euart2,
                    const char *euart3, const char *euart4)
{
    return std::string("UART1: ") + uart1 + "\nUART2: " + uart2 + "\nEUART1: " + euart1 +
           "\nEUART2: " + euart2 + "\nEUART3: " + euart3 + "\nEUART4: " + euart4 + "\n";
}
// OneCard's live routing, and its EEPROM's.
const std::string OneCardRouting = Routing("K1", "K2", "EXT-K1", "EXT-K2", "none", "none");
const std::string OneCardEeprom = Routing("EXT-K1", "EXT-K2", "K1", "K2", "none", "none");

// The arguments as a failure names the command.
std::string CommandLine(const std::vector<std::string> &arguments)
{
    std::string command;
    for (const std::string &argument : arguments)
        command += argument + " ";
    return command;
}

void CheckTrace(const TLines &actual, const TLines &expected)
{
    INFO(TraceDifference(actual, expected));
    CHECK(actual == expected);
}

} // namespace

TEST_CASE("each command makes the window's frames, in order, and prints its result")
{
    struct TRow
    {
        const char *scenario;
        std::vector<std::string> arguments;
        TLines trace;
        std::string output;
    };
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
        {TwoCards,
         {"restart", "--card", "1"},
         TwoCardsFound + expect::Frame(1,
                                       {expect::Read13(1, 6), expect::Write13(1, 6, 0x30),
                                        expect::Write13(1, 6, 0x20)},
                                       true),
         ""},
    };
    for (const TRow &row : rows) {
        const std::string command = CommandLine(row.arguments);
        CAPTURE(command);
        TCliSandbox sandbox(row.scenario);
        const TCliRun run = sandbox.Run(row.arguments);
        INFO(run.Result.Errors);
        CHECK(run.Result.ExitStatus == 0);
        CHECK(run.Result.Output == row.output);
        CheckTrace(run.Trace, row.trace);
    }
}

TEST_CASE("a second write of the same routing writes nothing, and a later read sees the first")
{
    TCliSandbox sandbox(OneCard);
    const std::vector<std::string> change{"write", "UART1=EXT-K1", "EUART1=K1"};
    const TCliRun first = sandbox.Run(change);
    CHECK(first.Result.ExitStatus == 0);
    CHECK(std::count_if(first.Trace.begin(), first.Trace.end(), [](const std::string &line) {
              return line.rfind("MemWrite(card 0 BAR11 +0x28", 0) == 0 ||
                     line.rfind("MemWrite(card 0 BAR11 +0x29", 0) == 0;
          }) == 12);
    const TCliRun second = sandbox.Run(change);
    CHECK(second.Result.ExitStatus == 0);
    CHECK(second.Result.Output.rfind("unchanged\n", 0) == 0);
    CheckTrace(second.Trace, OneCardFound + ReadFrame(0));
    CHECK(sandbox.Run({"read"}).Result.Output ==
          Routing("EXT-K1", "K2", "K1", "EXT-K2", "none", "none"));
}

TEST_CASE("one exit status for each outcome, with nothing on standard output when it fails")
{
    struct TRow
    {
        const char *scenario;
        std::vector<std::string> arguments;
        int status;
        TLines trace;
        std::vector<std::string> errors; // lines standard error must hold
    };
    const TRow rows[] = {
        {OneCard, {"read"}, 0, OneCardFound + ReadFrame(0), {"Aktuální nastavení načteno"}},
        {RegionFails,
         {"read"},
         1,
         OneCardFound + TLines{expect::Open(0), expect::Bar11(0, true), expect::Close(0)},
         {"Chyba knihovny Zavel_OX952"}},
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
    };
    for (const TRow &row : rows) {
        const std::string command = CommandLine(row.arguments);
        CAPTURE(command);
        TCliSandbox sandbox(row.scenario);
        const TCliRun run = sandbox.Run(row.arguments);
        INFO(run.Result.Errors);
        CHECK(run.Result.ExitStatus == row.status);
        if (row.status != 0)
            CHECK(run.Result.Output.empty());
        for (const std::string &line : row.errors)
            CHECK(run.Result.Errors.find(line + "\n") != std::string::npos);
        CheckTrace(run.Trace, row.trace);
    }

    SUBCASE("5: the card library cannot be bound; its one line names the library")
    {
        TCliSandbox sandbox(OneCard);
        sandbox.RemoveLibrary();
        const TCliRun run = sandbox.Run({"read"});
        CHECK(run.Result.ExitStatus == 5);
        CHECK(run.Result.Output.empty());
        CHECK(std::count(run.Result.Errors.begin(), run.Result.Errors.end(), '\n') == 1);
#ifdef _WIN32
        CHECK(run.Result.Errors.find("ZAVEL_OX952.DLL") != std::string::npos);
#else
        CHECK(run.Result.Errors.find("libzavel_ox952.so") != std::string::npos);
#endif
        CHECK(run.Trace.empty());
    }
}

TEST_CASE("refused arguments touch no card beyond discovery")
{
    struct TRow
    {
        std::vector<std::string> arguments;
        int status;
        bool discovers; // the refusal needs the card list
        const char *error;
    };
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
        CAPTURE(command);
        TCliSandbox sandbox(TwoCards);
        const TCliRun run = sandbox.Run(row.arguments);
        INFO(run.Result.Errors);
        CHECK(run.Result.ExitStatus == row.status);
        CHECK(run.Result.Output.empty());
        CHECK(run.Result.Errors.find(row.error) != std::string::npos);
        CheckTrace(run.Trace, row.discovers ? TwoCardsFound : TLines{});
    }
}

TEST_CASE("--help lists the commands and every name")
{
    TCliSandbox sandbox(OneCard);
    const TCliRun run = sandbox.Run({"--help"});
    CHECK(run.Result.ExitStatus == 0);
    for (const char *name : {"list", "read", "write", "reload", "store", "restart", "--json",
                             "UART1", "EUART4", "EXT-K2", "none", RoutingChoices[4]})
        CHECK(run.Result.Output.find(name) != std::string::npos);
    CHECK(run.Trace.empty());
}

TEST_CASE("--json gives one object with the same content")
{
    using nlohmann::json;
    TCliSandbox sandbox(TwoCards);

    const TCliRun read = sandbox.Run({"--json", "read", "--card", "2"});
    REQUIRE(read.Result.ExitStatus == 0);
    const json result = json::parse(read.Result.Output);
    CHECK(result["command"] == "read");
    REQUIRE(result["cards"].size() == 2);
    CHECK(result["cards"][0] == json{{"index", 1},
                                     {"bus", 3},
                                     {"slot", 5},
                                     {"serial", "SN-1"},
                                     {"text", "VLM-3307Q (Index=1, BUS=3, SLOT=5, sn. SN-1)"}});
    CHECK(result["card"]["index"] == 2);
    CHECK(result["card"]["serial"] == "SN-2");
    REQUIRE(result["routing"].size() == 6);
    CHECK(result["routing"]["UART1"] == json{{"connector", "none"}, {"text", RoutingChoices[0]}});
    CHECK(result["routing"]["EUART3"] ==
          json{{"connector", "EXT-K1"}, {"text", RoutingChoices[3]}});
    CHECK(result["status"] == "Aktuální nastavení načteno");
    CHECK_FALSE(result.contains("changed"));

    const std::vector<std::string> change{"write",  "--card",   "2",
                                          "--json", "UART1=K1", "EUART1=none"};
    const json changed = json::parse(sandbox.Run(change).Result.Output);
    CHECK(changed["changed"] == true);
    CHECK(changed["routing"]["UART1"]["connector"] == "K1");
    CHECK(changed["status"] == "Aktuální nastavení zapsáno");
    const json unchanged = json::parse(sandbox.Run(change).Result.Output);
    CHECK(unchanged["changed"] == false);

    const json listed = json::parse(sandbox.Run({"list", "--json"}).Result.Output);
    CHECK(listed["cards"].size() == 2);
    CHECK_FALSE(listed.contains("card"));
    CHECK_FALSE(listed.contains("routing"));

    // A card list entry in another register: no selection is null.
    TCliSandbox unknown(UnknownCodes);
    const json incomplete = json::parse(unknown.Run({"read", "--json"}).Result.Output);
    CHECK(incomplete["routing"]["UART2"] == json{{"connector", nullptr}, {"text", nullptr}});
}
