// The command line when a call into the card library faults or never returns: exit status 1 with
// the window's box on standard error and in the JSON error, no call after the faulting one; exit
// status 8 when --timeout runs out, the lock for the PC's cards going with the process.

#include "CliSandbox.h"
#include "SimFixture.h"

#include <doctest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

using namespace fixture;
using nlohmann::json;

namespace {

const std::string OneCard = "card 0x0401 bus=1 slot=2 serial=SN-A\n"
                            "routing 3 4 1 2 0 0\n";

#ifdef _WIN32
const std::string LibraryName = "ZAVEL_OX952.DLL";
constexpr bool Windows = true;
#else
const std::string LibraryName = "libzavel_ox952.so";
constexpr bool Windows = false;
#endif

struct TFault
{
    const char *Kind;
    const char *Code;      // the JSON error's exception_code
    const char *Exception; // as the box names it
};

// Under an emulated processor (qemu-i386, VLM_CPU_EMULATED) Windows learns of a faulting
// instruction only what the emulator tells it, which is not always what the processor would: there
// the four faults of an instruction are checked as some hardware exception.
bool Emulated(const TFault &fault)
{
    const char *emulated = std::getenv("VLM_CPU_EMULATED");
    return emulated && *emulated && std::string(fault.Kind) != "in-page-error" &&
           std::string(fault.Kind) != "noncontinuable";
}

const TFault Faults[] = {
#ifdef _WIN32
    {"access-violation", "0xC0000005", "Výjimka EXCEPTION_ACCESS_VIOLATION (0xC0000005)"},
    {"privileged-instruction", "0xC0000096", "Výjimka EXCEPTION_PRIV_INSTRUCTION (0xC0000096)"},
    {"illegal-instruction", "0xC000001D", "Výjimka EXCEPTION_ILLEGAL_INSTRUCTION (0xC000001D)"},
    {"divide-by-zero", "0xC0000094", "Výjimka EXCEPTION_INT_DIVIDE_BY_ZERO (0xC0000094)"},
    {"in-page-error", "0xC0000006", "Výjimka EXCEPTION_IN_PAGE_ERROR (0xC0000006)"},
    {"noncontinuable", "0xE0564C4D", "Výjimka 0xE0564C4D"},
#else
    {"access-violation", "11", "Signál SIGSEGV (11)"},
    {"privileged-instruction", "11", "Signál SIGSEGV (11)"},
    {"illegal-instruction", "4", "Signál SIGILL (4)"},
    {"divide-by-zero", "8", "Signál SIGFPE (8)"},
    {"in-page-error", "7", "Signál SIGBUS (7)"},
    {"noncontinuable", "7", "Signál SIGBUS (7)"},
#endif
};

// The library's trace has no waits: they are the program's own.
TLines WithoutWaits(TLines lines)
{
    lines.erase(std::remove(lines.begin(), lines.end(), expect::Sleep(10)), lines.end());
    return lines;
}

const TLines Discovered = WithoutWaits(TLines{expect::CardsInSystem()} + expect::Identification(0) +
                                       expect::ReadIdentification(0));

struct TPlace
{
    std::vector<std::string> Arguments;
    std::string Fault; // the scenario's line, less the kind
    std::string Function;
    TLines Before; // the calls before the faulting one
};

} // namespace

TEST_CASE("a call that faults ends the command with exit status 1, the box's text and no further "
          "call")
{
    const TPlace places[] = {
        // The second byte of the identification block.
        {{"--json", "list"},
         "fault MemRead call=3",
         "OX952_MemRead",
         WithoutWaits(TLines{expect::CardsInSystem()} + expect::Identification(0) +
                      TLines{expect::Open(0), expect::Bar11(0), expect::Read(0, 0x3F8),
                             expect::Write(0, 0x320, 1), expect::Write(0, 0x314, 0),
                             expect::Write(0, 0x318, 0), expect::Write(0, 0x31C, 3),
                             expect::Read(0, 0x310)})},
        // The third routing register, after discovery's 1025 reads.
        {{"read", "--json"},
         "fault MemRead call=1028",
         "OX952_MemRead",
         Discovered + TLines{expect::Open(0), expect::Bar11(0), expect::Read(0, 0x280),
                             expect::Read(0, 0x284)}},
        // The routing read, read again for the write, then the second register cleared, after
        // discovery's four writes.
        {{"--json", "write", "UART1=K2", "UART2=K1"},
         "fault MemWrite call=6",
         "OX952_MemWrite",
         Discovered + expect::Frame(0, expect::ReadRouting(0)) +
             TLines{expect::Open(0), expect::Bar11(0)} + expect::ReadRouting(0) +
             TLines{expect::Write(0, 0x280, 0)}},
    };
    for (const TPlace &place : places)
        for (const TFault &fault : Faults) {
            const std::string row =
                place.Arguments[0] + " " + place.Arguments[1] + ": " + fault.Kind;
            SUBCASE(row.c_str())
            {
                TCliSandbox sandbox(OneCard + place.Fault + " kind=" + fault.Kind + "\n");
                const TCliRun run = sandbox.Run(place.Arguments);
                INFO(run.Result.Errors);
                CHECK(run.Result.ExitStatus == 1);
                const std::string function = place.Function.substr(6);
                CHECK(run.Trace == place.Before + TLines{function + " -> " + fault.Kind});

                const json result = json::parse(run.Result.Output);
                const json &error = result["error"];
                CHECK(error["exit_status"] == 1);
                CHECK(error["kind"] == "library-fault");
                CHECK(error["function"] == place.Function);
                const std::string code = error["exception_code"];
                if (Emulated(fault))
                    CHECK(std::regex_match(code, std::regex("0xC0[0-9A-F]{6}")));
                else
                    CHECK(code == fault.Code);
                CHECK(error["message"] == "Chyba knihovny Zavel_OX952");
                REQUIRE(error["details"].size() == 3u);
                CHECK(error["details"][0] == "Knihovna karty " + LibraryName +
                                                 " selhala ve funkci " + place.Function + ".");
                const std::string where = error["details"][1];
                const std::string exception = where.substr(0, where.find(" na adrese "));
                if (Emulated(fault))
                    CHECK(std::regex_match(
                        exception, std::regex("Výjimka EXCEPTION_[A-Z_]+ \\(" + code + "\\)")));
                else
                    CHECK(exception == fault.Exception);
                CHECK(where.find(". Soubor knihovny: ") != std::string::npos);
                CHECK(error["details"][2].get<std::string>().rfind(
                          "Program knihovnu v tomto běhu už nevolá. Zkontrolujte ovladač karty",
                          0) == 0);
                // Standard error says the same, line by line.
                std::string told = "Chyba knihovny Zavel_OX952\n";
                for (const json &detail : error["details"])
                    told += detail.get<std::string>() + "\n";
                CHECK(run.Result.Errors == told);
                if (place.Arguments[1] == "list")
                    CHECK(result["cards"].empty());
            }
        }
}

TEST_CASE("--timeout ends a call that never returns with exit status 8, and the lock goes with it")
{
    TCliSandbox sandbox(OneCard + "hang MemRead call=3\n");
    const TLines hung = WithoutWaits(
        TLines{expect::CardsInSystem()} + expect::Identification(0) +
        TLines{expect::Open(0), expect::Bar11(0), expect::Read(0, 0x3F8),
               expect::Write(0, 0x320, 1), expect::Write(0, 0x314, 0), expect::Write(0, 0x318, 0),
               expect::Write(0, 0x31C, 3), expect::Read(0, 0x310), "MemRead -> hang"});

    const auto started = std::chrono::steady_clock::now();
    const TCliRun plain = sandbox.Run({"--timeout", "3", "list"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    CHECK(plain.Result.ExitStatus == 8);
    CHECK(plain.Result.Output == "");
    CHECK(plain.Result.Errors == "Knihovna karty neodpověděla do 3 s (OX952_MemRead)\n");
    CHECK(plain.Trace == hung);
    CHECK(seconds >= 3.0);
    CHECK(seconds < 20.0);

    // After the command, as --json; the lock the first left is had at once.
    const TCliRun asJson = sandbox.Run({"list", "--json", "--timeout", "2"});
    CHECK(asJson.Result.ExitStatus == 8);
    CHECK(asJson.Trace == hung);
    const json result = json::parse(asJson.Result.Output);
    CHECK(result["command"] == "list");
    CHECK(result["error"]["exit_status"] == 8);
    CHECK(result["error"]["kind"] == "library-timeout");
    CHECK(result["error"]["function"] == "OX952_MemRead");
    CHECK(result["error"]["message"] == "Knihovna karty neodpověděla do 2 s (OX952_MemRead)");
}

namespace {

// A library whose process ends in the middle of a call: by a fault nothing in the process can
// survive, or by its own exit.
struct TProcessEnd
{
    const char *Line;      // the scenario's, for the routing's second register read
    const char *Traced;    // what the trace records of that call
    const char *Code;      // the JSON error's exception_code; empty for an exit
    const char *Exception; // as the box names it; for an exit, the box's first paragraph
};

const TProcessEnd ProcessEnds[] = {
#ifdef _WIN32
    {"fault MemRead kind=stack-overflow call=1027", "stack-overflow", "0xC00000FD",
     "Výjimka EXCEPTION_STACK_OVERFLOW (0xC00000FD)"},
    {"fault MemRead kind=fail-fast call=1027", "fail-fast", "0xC0000409",
     "Výjimka STATUS_STACK_BUFFER_OVERRUN (0xC0000409)"},
#else
    {"fault MemRead kind=stack-overflow call=1027", "stack-overflow", "11", "Signál SIGSEGV (11)"},
    {"fault MemRead kind=fail-fast call=1027", "fail-fast", "6", "Signál SIGABRT (6)"},
#endif
    {"exit MemRead status=3 call=1027", "exit", "",
     "Knihovna karty LIBRARY ukončila svůj proces ve funkci OX952_MemRead se stavem 3."},
};

} // namespace

TEST_CASE("a library whose process ends in a call: exit status 1 with how it ended, never the "
          "library's own status, and the next program is warned")
{
    for (const TProcessEnd &end : ProcessEnds) {
        const std::string row = end.Line;
        SUBCASE(row.c_str())
        {
            TCliSandbox sandbox(OneCard + end.Line + "\n");
            const TCliRun run = sandbox.Run({"read", "--json"});
            INFO(run.Result.Errors);
            CHECK(run.Result.ExitStatus == 1);
            CHECK(run.Trace == Discovered + TLines{expect::Open(0), expect::Bar11(0),
                                                   expect::Read(0, 0x280),
                                                   std::string("MemRead -> ") + end.Traced});
            const json error = json::parse(run.Result.Output)["error"];
            CHECK(error["kind"] == "library-fault");
            CHECK(error["function"] == "OX952_MemRead");
            REQUIRE(error["details"].size() == 3u);
            if (std::string(end.Code).empty()) {
                std::string told = end.Exception;
                told.replace(told.find("LIBRARY"), 7, LibraryName);
                CHECK(error["details"][0] == told);
            } else if (std::getenv("VLM_CPU_EMULATED") && std::string(end.Traced) == "fail-fast") {
                // qemu-i386 knows no fail-fast interrupt, and Windows hears of an illegal
                // instruction: some hardware exception, told as such.
                const std::string code = error["exception_code"];
                CHECK(std::regex_match(code, std::regex("0xC0[0-9A-F]{6}")));
            } else if (Windows && std::string(end.Traced) == "stack-overflow" &&
                       !error.contains("exception_code")) {
                // Wine ends a process whose stack overflowed at once, without its filter, with
                // status 0; Windows gives the exception. Either way it is told as the host's end.
                CHECK(error["details"][0].get<std::string>().find("ukončila svůj proces ve funkci "
                                                                  "OX952_MemRead") !=
                      std::string::npos);
            } else {
                CHECK(error["exception_code"] == end.Code);
                const std::string where = error["details"][1];
                CHECK(
                    where.substr(0, where.find(" na adrese ")).substr(0, where.find(". Soubor")) ==
                    end.Exception);
            }

            // The card was open when its library's process ended: the next program says so.
            const TCliRun next = sandbox.Run({"list"});
            CHECK(next.Result.ExitStatus == 0);
            CHECK(next.Result.Errors.find("Předchozí program skončil uprostřed práce s kartou") !=
                  std::string::npos);
        }
    }
}

TEST_CASE("what the library survives itself, or does after the program's work, ends no command")
{
    SUBCASE("an access violation the library raises and handles itself is its own")
    {
        // Under qemu-i386 the fault inside kernel32's own handler reaches Wine as an illegal
        // instruction, which nothing handles: no emulated run can show a library handling its own.
        if (std::getenv("VLM_CPU_EMULATED")) {
            MESSAGE("skipped under an emulated processor (VLM_CPU_EMULATED)");
            return;
        }
        TCliSandbox sandbox(OneCard + "fault Card_DID kind=handled-access-violation\n");
        const TCliRun run = sandbox.Run({"list"});
        INFO(run.Result.Errors);
        CHECK(run.Result.ExitStatus == 0);
        CHECK(run.Result.Output == "VLM-3307Q (Index=0, BUS=1, SLOT=2, sn. SN-A)\n");
        CHECK(run.Trace.at(1) == "Card_DID -> handled-access-violation");
    }
    for (const char *shutdown : {"shutdown kind=hang", "shutdown kind=fault"}) {
        SUBCASE(shutdown)
        {
            // The routing is printed, and the command ends soon after, whatever the library's own
            // shutdown code does.
            TCliSandbox sandbox(OneCard + shutdown + "\n");
            const auto started = std::chrono::steady_clock::now();
            const TCliRun run = sandbox.Run({"read"});
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            INFO(run.Result.Errors);
            CHECK(run.Result.ExitStatus == 0);
            CHECK(run.Result.Output.rfind("UART1: K1\n", 0) == 0);
            CHECK(run.Result.Errors == "");
            CHECK(seconds < 10.0);
        }
    }
}

TEST_CASE("a slow call from the K-th on meets --timeout: exit status 8 naming the function")
{
    TCliSandbox sandbox(OneCard + "slow MemRead from=1027 ms=5000\n");
    const TCliRun run = sandbox.Run({"read", "--timeout", "1"});
    CHECK(run.Result.ExitStatus == 8);
    CHECK(run.Result.Output == "");
    CHECK(run.Result.Errors == "Knihovna karty neodpověděla do 1 s (OX952_MemRead)\n");
}
