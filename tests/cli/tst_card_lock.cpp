// The lock for the PC's cards across processes, against the built simulated library: command
// lines and the window started together, and the lock held by another program. The library's
// trace file tells which process made each call, in the order the calls were made; one process
// at a time means each process's calls stand together in it, and the card saw no breach.
//
// VLM_RACE_ROUNDS sets how often each race is run (fewer where programs run emulated);
// VLM_WINDOW_WAIT how many seconds the window may take to start.
//
// A build with the lock taken out (tried, not committed) fails every round of the three races
// (calls of one process inside another's frame, and the card's breaches), each busy row (exit 0
// instead of 6, the library called, no wait) and the window's two busy cases in the tables of
// cases. Its serial numbers stay right, as the simulated library keeps each card's identification
// port per process: only the trace and the breaches show the mixing. A build without the check
// that the path still names the file it locked fails the case of the removed lock file.

#include "CardLock.h"
#include "ChildRun.h"
#include "CliSandbox.h"
#include "LockHolder.h"
#include "ScratchDirectory.h"

#include <doctest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "Utf16.h"
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// A row's name for --subcase: its command line.
std::string CommandLine(const std::vector<std::string> &arguments)
{
    std::string line;
    for (const std::string &argument : arguments)
        line += (line.empty() ? "" : " ") + argument;
    return line;
}

const std::string Busy = "Karta je používána jiným programem";

// One card of the model at index 0, its EEPROM holding what its registers hold.
const char *const OneCard = "card 0x0401 bus=1 slot=2 serial=SN-A\n"
                            "routing 3 4 1 2 0 0\n";
// A card of another model at index 0, six of the model at 1 to 6: discovery takes long enough
// for another program to start in the middle of it.
constexpr int CardsOfModel = 6;
std::string ManyCards()
{
    std::string scenario = "card 0x0402 bus=2 slot=4 serial=OTHER\n";
    for (int card = 1; card <= CardsOfModel; ++card)
        scenario += "card 0x0401 bus=3 slot=" + std::to_string(card) + " serial=SN-" +
                    std::to_string(card) + "\n";
    return scenario;
}
std::string ManyCardsListed()
{
    std::string listed;
    for (int card = 1; card <= CardsOfModel; ++card)
        listed += "VLM-3307Q (Index=" + std::to_string(card) +
                  ", BUS=3, SLOT=" + std::to_string(card) + ", sn. SN-" + std::to_string(card) +
                  ")\n";
    return listed;
}

const char *const Uarts[] = {"UART1", "UART2", "EUART1", "EUART2", "EUART3", "EUART4"};
using TRouting = std::vector<std::string>; // connector names, in the order of Uarts

// Full routings, each different from the others and from OneCard's, none giving a connector twice.
const TRouting Routings[] = {
    {"K2", "K1", "none", "none", "EXT-K1", "EXT-K2"},
    {"EXT-K1", "EXT-K2", "K1", "K2", "none", "none"},
    {"none", "none", "EXT-K2", "EXT-K1", "K2", "K1"},
    {"EXT-K2", "none", "K2", "none", "K1", "EXT-K1"},
};

std::vector<std::string> Assignments(const TRouting &routing)
{
    std::vector<std::string> assignments;
    for (size_t slot = 0; slot < routing.size(); ++slot)
        assignments.push_back(std::string(Uarts[slot]) + "=" + routing[slot]);
    return assignments;
}

// As `read` prints it.
std::string Printed(const TRouting &routing)
{
    std::string text;
    for (size_t slot = 0; slot < routing.size(); ++slot)
        text += std::string(Uarts[slot]) + ": " + routing[slot] + "\n";
    return text;
}

std::vector<std::string> operator+(std::vector<std::string> first,
                                   const std::vector<std::string> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

int Setting(const char *name, int fallback)
{
    const char *value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// The command line, the window and the simulated library in a folder of their own, with the
// cards' state and the trace file there; every program started inherits the library's settings.
class TLockSandbox
{
public:
    explicit TLockSandbox(const std::string &scenario) : root(folder.Path().u8string())
    {
        for (const char *built : {CLI_PROGRAM, CLI_LIBRARY, CLI_HOST, WINDOW_PROGRAM})
            fs::copy_file(fs::u8path(Absolute(built)),
                          Below(fs::u8path(built).filename().u8string()));
        std::ofstream(fs::u8path(Below("cards.scenario"))) << scenario;
        // A mark an earlier test left is not this one's to be warned of.
        fs::remove_all(fs::u8path(platform::TCardLock::MarksName()));
        SetVariable("ZAVEL_OX952_SIM_SCENARIO", Below("cards.scenario"));
        SetVariable("ZAVEL_OX952_SIM_STATE", Below("cards.state"));
        SetVariable("ZAVEL_OX952_SIM_TRACE", Below("calls.trace"));
        SetVariable("QT_QPA_PLATFORM", "offscreen");
    }

    std::unique_ptr<TRunningChild> StartCli(const std::vector<std::string> &arguments)
    {
        return Start(CLI_PROGRAM, arguments);
    }
    std::unique_ptr<TRunningChild> StartWindow(const std::vector<std::string> &arguments = {})
    {
        return Start(WINDOW_PROGRAM, arguments);
    }
    // Another scenario for the programs started from now on.
    void UseScenario(const std::string &name, const std::string &scenario)
    {
        std::ofstream(fs::u8path(Below(name))) << scenario;
        SetVariable("ZAVEL_OX952_SIM_SCENARIO", Below(name));
    }
    TChildResult Cli(const std::vector<std::string> &arguments)
    {
        return StartCli(arguments)->Wait();
    }

    std::vector<TTraceLine> Trace() const { return ReadTraceFile(Below("calls.trace")); }
    void ClearTrace() { fs::remove(fs::u8path(Below("calls.trace"))); }

private:
    std::string Below(const std::string &name) const
    {
        return (fs::u8path(root) / fs::u8path(name)).u8string();
    }

    std::unique_ptr<TRunningChild> Start(const char *built,
                                         const std::vector<std::string> &arguments)
    {
        const std::string program = Below(fs::u8path(built).filename().u8string());
        return std::make_unique<TRunningChild>(program, arguments,
                                               Below("run-" + std::to_string(++runs)));
    }

    TScratchDirectory folder;
    std::string root;
    int runs = 0;
};

// What in the trace shows two processes at the cards at once: a breach the card saw, a call of
// one process inside another's card frame (open to close), and, where each process's whole run
// must be one piece, a process whose calls resume after another's. "" if nothing.
std::string Overlaps(const std::vector<TTraceLine> &trace, bool wholeRuns)
{
    std::string found;
    std::string inFrame; // the process with a card open
    std::set<std::string> ended;
    std::string previous;
    for (size_t i = 0; i < trace.size(); ++i) {
        const TTraceLine &line = trace[i];
        const std::string where = "line " + std::to_string(i + 1) + " (process " + line.Process +
                                  ", " + line.Call + "): ";
        if (line.Call.rfind("breach: ", 0) == 0)
            found += where + "a breach\n";
        if (!inFrame.empty() && line.Process != inFrame)
            found += where + "inside process " + inFrame + "'s frame\n";
        if (wholeRuns && line.Process != previous) {
            if (ended.count(line.Process))
                found += where + "its run resumes after another process's calls\n";
            if (!previous.empty())
                ended.insert(previous);
            previous = line.Process;
        }
        const bool failed = line.Call.find("-> failed") != std::string::npos;
        if (line.Call.rfind("Open(", 0) == 0 && !failed && inFrame.empty())
            inFrame = line.Process;
        if (line.Call.rfind("Close(", 0) == 0 && line.Process == inFrame)
            inFrame.clear();
    }
    return found;
}

// The processes in the order their calls stand in the trace.
std::vector<std::string> ProcessOrder(const std::vector<TTraceLine> &trace)
{
    std::vector<std::string> order;
    for (const TTraceLine &line : trace)
        if (order.empty() || order.back() != line.Process)
            order.push_back(line.Process);
    return order;
}

std::vector<std::string> WaitArgument()
{
    // Long enough for every other racer's whole command, even emulated.
    return {"--wait", "600"};
}

} // namespace

TEST_CASE("command-line writes of different full routings started together take turns")
{
    const int rounds = Setting("VLM_RACE_ROUNDS", 10);
    TLockSandbox sandbox(OneCard);
    for (int round = 1; round <= rounds; ++round) {
        CAPTURE(round);
        sandbox.ClearTrace();
        std::vector<std::unique_ptr<TRunningChild>> writers;
        for (const TRouting &routing : Routings)
            writers.push_back(sandbox.StartCli(WaitArgument() +
                                               std::vector<std::string>{"write", "--card", "0"} +
                                               Assignments(routing)));
        std::map<std::string, const TRouting *> routingOf;
        for (size_t i = 0; i < writers.size(); ++i) {
            REQUIRE(writers[i]->Started());
            routingOf[std::to_string(writers[i]->Id())] = &Routings[i];
            const TChildResult result = writers[i]->Wait();
            INFO(result.Errors);
            CHECK(result.ExitStatus == 0);
        }
        const std::vector<TTraceLine> trace = sandbox.Trace();
        const std::string overlaps = Overlaps(trace, true);
        CHECK_MESSAGE(overlaps == "", overlaps);
        // The routing is the one written last, whole.
        const std::vector<std::string> order = ProcessOrder(trace);
        REQUIRE(order.size() == writers.size());
        REQUIRE(routingOf.count(order.back()));
        const TChildResult read = sandbox.Cli({"read", "--card", "0"});
        CHECK(read.ExitStatus == 0);
        CHECK(read.Output == Printed(*routingOf[order.back()]));
    }
}

// One list starts with the window, another once the window's discovery is under way.
TEST_CASE("the window started together with list: each discovers the cards alone, serial numbers "
          "exact")
{
    const int rounds = Setting("VLM_RACE_ROUNDS", 10) < 10 ? 1 : 3;
    const auto windowWait = std::chrono::seconds(Setting("VLM_WINDOW_WAIT", 60));
    TLockSandbox sandbox(ManyCards());
    const std::string lastClose = "Close(" + std::to_string(CardsOfModel) + ")";
    for (int round = 1; round <= rounds; ++round) {
        CAPTURE(round);
        sandbox.ClearTrace();
        auto window = sandbox.StartWindow();
        auto list = sandbox.StartCli(WaitArgument() + std::vector<std::string>{"list"});
        REQUIRE(window->Started());
        const std::string windowProcess = std::to_string(window->Id());
        // Polls the trace until the window has made `call`.
        const auto windowMade = [&](const std::string &call) {
            const auto deadline = std::chrono::steady_clock::now() + windowWait;
            while (std::chrono::steady_clock::now() < deadline) {
                for (const TTraceLine &line : sandbox.Trace())
                    if (line.Process == windowProcess && line.Call == call)
                        return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        };
        const bool begun = windowMade("CardsInSystem");
        auto laterList = sandbox.StartCli(WaitArgument() + std::vector<std::string>{"list"});
        const bool discovered = windowMade(lastClose);
        for (TRunningChild *program : {list.get(), laterList.get()}) {
            const TChildResult listed = program->Wait();
            CHECK(listed.ExitStatus == 0);
            CHECK(listed.Output == ManyCardsListed());
        }
        window->Kill();
        window->Wait();
        REQUIRE(begun);
        REQUIRE(discovered);

        const std::vector<TTraceLine> trace = sandbox.Trace();
        const std::string overlaps = Overlaps(trace, true);
        CHECK_MESSAGE(overlaps == "", overlaps);
        CHECK(ProcessOrder(trace).size() == 3);
    }
}

// The restart reloads the routing from the EEPROM; cut into the store's sequence it would bring
// back the old routing, which the store would then keep.
TEST_CASE("a store racing a restart: both run whole, the stored routing stays")
{
    const int rounds = Setting("VLM_RACE_ROUNDS", 10);
    TLockSandbox sandbox(OneCard);
    for (int round = 1; round <= rounds; ++round) {
        CAPTURE(round);
        const TRouting &routing = Routings[round % 2];
        sandbox.ClearTrace();
        auto store =
            sandbox.StartCli(WaitArgument() + std::vector<std::string>{"store", "--card", "0"} +
                             Assignments(routing));
        auto restart =
            sandbox.StartCli(WaitArgument() + std::vector<std::string>{"restart", "--card", "0"});
        for (TRunningChild *program : {store.get(), restart.get()}) {
            const TChildResult result = program->Wait();
            INFO(result.Errors);
            CHECK(result.ExitStatus == 0);
        }
        const std::vector<TTraceLine> trace = sandbox.Trace();
        const std::string overlaps = Overlaps(trace, true);
        CHECK_MESSAGE(overlaps == "", overlaps);
        CHECK(ProcessOrder(trace).size() == 2);
        CHECK(sandbox.Cli({"read", "--card", "0"}).Output == Printed(routing));
        CHECK(sandbox.Cli({"reload", "--card", "0"}).Output == Printed(routing));
    }
}

TEST_CASE("while another program holds the lock the command line waits, then fails with exit "
          "status 6 and touches no card")
{
    TLockSandbox sandbox(OneCard);
    {
        const TLockHolder holder;
        REQUIRE(holder.Held());
        struct TRow
        {
            std::vector<std::string> arguments;
            double seconds;
        };
        const TRow rows[] = {
            {{"list"}, 10},
            {{"--wait", "0", "read"}, 0},
            {{"write", "--wait", "1.5", "UART1=K2", "UART2=K1"}, 1.5},
            {{"--wait=1", "--json", "restart"}, 1},
        };
        for (const TRow &row : rows) {
            SUBCASE(CommandLine(row.arguments).c_str())
            {
                sandbox.ClearTrace();
                const auto start = std::chrono::steady_clock::now();
                const TChildResult result = sandbox.Cli(row.arguments);
                const double waited =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                CHECK(result.ExitStatus == 6);
                CHECK(result.Errors == Busy + "\n");
                if (std::find(row.arguments.begin(), row.arguments.end(), "--json") !=
                    row.arguments.end()) {
                    const nlohmann::json error = nlohmann::json::parse(result.Output)["error"];
                    CHECK(error["exit_status"] == 6);
                    CHECK(error["message"] == Busy);
                } else {
                    CHECK(result.Output == "");
                }
                CHECK(sandbox.Trace().empty());
                CHECK(waited >= row.seconds * 0.95);
                CHECK(waited < row.seconds + 30);
            }
        }
    }
    // The holder dies holding the lock; the next program has it at once. The test itself keeps
    // the mutex open, as a program waiting for it would, so on Windows it outlives its holder,
    // abandoned.
    SUBCASE("a holder that dies holding the lock")
    {
        TLockHolder dying;
        REQUIRE(dying.Held());
        const platform::TCardLock tried(std::chrono::milliseconds(0));
        CHECK(tried.Outcome() == platform::TCardLock::TOutcome::Busy);
        dying.Kill();
        sandbox.ClearTrace();
        const TChildResult result = sandbox.Cli({"--wait", "5", "read"});
        CHECK(result.ExitStatus == 0);
        CHECK(result.Output == Printed({"K1", "K2", "EXT-K1", "EXT-K2", "none", "none"}));
        // The holder was in no card operation: nothing to tell, on either system (Windows'
        // abandoned mutex included).
        CHECK(result.Errors == "");
    }
}

// Two cards of the model, at indices 0 and 1.
const char *const TwoCards = "card 0x0401 bus=1 slot=2 serial=SN-A\n"
                             "routing 3 4 1 2 0 0\n"
                             "card 0x0401 bus=1 slot=3 serial=SN-B\n"
                             "routing 3 4 1 2 0 0\n";

std::string Interrupted(const std::string &card, const std::string &work)
{
    return "Předchozí program skončil uprostřed práce s kartou " + card + " (" + work +
           "). Zkontrolujte nastavení karty.";
}

// A test build's seam ends the command at a wait, as a kill would: discovery waits once for each
// card, then the operation's own waits follow. Each kill leaves its card's mark, which every
// later program tells once, reading or not, until an operation sets that card's routing again:
// one on the other card does not.
TEST_CASE("a command killed in the middle of its work: later commands warn until its card is set")
{
    struct TRow
    {
        std::vector<std::string> arguments;
        const char *wait;    // the wait it dies at
        std::string call;    // the last call the card saw
        std::string warning; // what every later command says, until the card is set
    };
    const TRow rows[] = {
        {{"store", "--card", "0", "UART1=none", "EUART3=K1"},
         "3",
         "MemWrite(card 0 BAR11 +0x2C0, 0x1)",
         Interrupted("SN-A", "zápis do EEPROM")},
        {{"reload", "--card", "0"},
         "3",
         "MemWrite(card 0 BAR11 +0x2C0, 0x2)",
         Interrupted("SN-A", "načtení z EEPROM")},
        {{"restart", "--card", "0"}, "3", "", Interrupted("SN-A", "restart karty")},
    };
    for (const TRow &row : rows) {
        SUBCASE(CommandLine(row.arguments).c_str())
        {
            TLockSandbox sandbox(TwoCards);
            SetVariable("VLM_TEST_DIE_AT_WAIT", row.wait);
            const TChildResult killed = sandbox.Cli(row.arguments);
            UnsetVariable("VLM_TEST_DIE_AT_WAIT");
            CHECK(killed.ExitStatus != 0);
            const std::vector<TTraceLine> trace = sandbox.Trace();
            REQUIRE_FALSE(trace.empty());
            if (!row.call.empty())
                CHECK(trace.back().Call == row.call);
            const std::string warned = row.warning + "\n";

            // Only reading: each warns, and keeps the mark.
            const TChildResult listed = sandbox.Cli({"--json", "list"});
            CHECK(listed.ExitStatus == 0);
            CHECK(listed.Errors == warned);
            const nlohmann::json result = nlohmann::json::parse(listed.Output);
            CHECK(result["warnings"] == nlohmann::json::array({row.warning}));
            CHECK(result["cards"].size() == 2u);
            const TChildResult read = sandbox.Cli({"read", "--card", "0"});
            CHECK(read.ExitStatus == 0);
            CHECK(read.Errors == warned);
            CHECK(sandbox.Cli({"--json", "diagnose"}).Errors == warned);

            // The other card set: its program warns once, and the mark stays.
            const TChildResult other =
                sandbox.Cli({"write", "--card", "1", "UART1=none", "EUART3=K1"});
            CHECK(other.ExitStatus == 0);
            CHECK(other.Errors == warned);
            CHECK(sandbox.Cli({"read", "--card", "0"}).Errors == warned);

            // Its own card set: that program warns, the next ones do not.
            const TChildResult set =
                sandbox.Cli({"write", "--card", "0", "UART1=none", "EUART3=none", "EUART4=K1"});
            CHECK(set.ExitStatus == 0);
            CHECK(set.Errors == warned);
            const TChildResult after = sandbox.Cli({"read", "--card", "0"});
            CHECK(after.ExitStatus == 0);
            CHECK(after.Errors == "");
            const TChildResult again = sandbox.Cli({"--json", "list"});
            CHECK(again.Errors == "");
            CHECK_FALSE(nlohmann::json::parse(again.Output).contains("warnings"));
        }
    }
}

// A command refused before it reaches a card still warns: the lock was taken. It leaves the mark.
TEST_CASE("a command refused after a killed one warns, and leaves the mark")
{
    TLockSandbox sandbox(TwoCards);
    SetVariable("VLM_TEST_DIE_AT_WAIT", "3");
    CHECK(sandbox.Cli({"store", "--card", "1", "UART1=none", "EUART3=K1"}).ExitStatus != 0);
    UnsetVariable("VLM_TEST_DIE_AT_WAIT");
    const std::string warned = Interrupted("SN-B", "zápis do EEPROM") + "\n";
    for (int round = 0; round < 2; ++round) {
        const TChildResult refused = sandbox.Cli({"write", "--card", "1", "UART1=K2"});
        CHECK(refused.ExitStatus == 3);
        CHECK(refused.Errors.rfind(warned, 0) == 0);
        CHECK(refused.Errors.find(warned, 1) == std::string::npos);
    }
}

#ifndef _WIN32
// One program opens the lock file; before its flock the file is removed, and another program
// makes it anew and holds it. The first must not then hold the removed file's flock as "the" lock:
// it finds the path names another file and starts over, so it waits for the holder.
TEST_CASE("the lock file removed between one program's open and its flock: never two holders")
{
    const std::string lockFile = platform::TCardLock::Name();
    const TScratchDirectory scratch;
    const fs::path go = scratch.Path() / "go";
    const std::string stem = (scratch.Path() / "late").u8string();
    SetVariable("VLM_TEST_PAUSE_BEFORE_LOCK", go.u8string());
    // Holds for a minute once it has the lock; waits 2 seconds for it.
    TRunningChild late(Absolute(CARD_LOCK_HOLDER), {"60", "2"}, stem);
    UnsetVariable("VLM_TEST_PAUSE_BEFORE_LOCK");
    REQUIRE(late.Started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::string said;
    while (said.rfind("opened", 0) != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream out(stem + ".out");
        std::getline(out, said);
    }
    REQUIRE(said == "opened");

    REQUIRE(fs::remove(fs::u8path(lockFile)));
    const TLockHolder holder;
    REQUIRE(holder.Held());
    std::ofstream(go) << "go";

    const TChildResult result = late.Wait();
    CHECK(result.Output == "opened\n");
    CHECK(result.Errors == "card_lock_holder: busy\n");
    CHECK(result.ExitStatus == 1);
    // The holder's file is the one at the path, for every user to read (0644).
    struct stat info;
    REQUIRE(lstat(lockFile.c_str(), &info) == 0);
    CHECK((info.st_mode & 07777) == 0644);
}
#endif

#ifndef _WIN32
std::string FileText(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The holder (card_lock_holder) run to its end, as `user` where given (root alone can), with the
// lock for `seconds`: what it printed after "held".
std::string Holder(const std::vector<std::string> &arguments, const std::string &user = {})
{
    const TScratchDirectory scratch;
    std::vector<std::string> line = arguments;
    std::string program = Absolute(CARD_LOCK_HOLDER);
    if (!user.empty()) {
        line.insert(line.begin(),
                    {"--reuid=" + user, "--regid=" + user, "--clear-groups", program});
        program = "/usr/bin/setpriv";
    }
    const TChildResult result = RunChild(program, line, scratch.Path().u8string());
    CHECK(result.ExitStatus == 0);
    CHECK(result.Errors == "");
    REQUIRE(result.Output.rfind("held\n", 0) == 0);
    return result.Output.substr(5);
}

// The marks' files of the tests' lock, as each user keeps its own.
fs::path MarksFile(unsigned long user)
{
    return fs::u8path(platform::TCardLock::MarksName()) / (std::to_string(user) + ".marks");
}

// Two users of the PC: each keeps its own marks in a file of its own, reads the other's, and clears
// the other's by a record of its own; the lock file root made (0644) is no hindrance. Only root
// can run a program as another user; the rules on the files are tested for every user below.
TEST_CASE("two users: each is told of the other's mark, and either clears it without writing the "
          "other's file")
{
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        MESSAGE("not root: no second user to run as");
        return;
    }
    const std::string other = "65534";
    TLockSandbox sandbox(TwoCards);
    {
        // Root makes the lock file (0644), as root's first program would.
        const platform::TCardLock lock(std::chrono::milliseconds(0));
        REQUIRE(lock.Held());
    }
    struct stat info;
    REQUIRE(stat(platform::TCardLock::Name().c_str(), &info) == 0);
    CHECK((info.st_mode & 07777) == 0644);

    // The other user's store ends before it completes: its file holds the mark, and it was not
    // told it cannot keep marks.
    CHECK(Holder({"0", "10", "operation", "S", "0", "SN-A"}, other) == "");
    REQUIRE(stat(MarksFile(65534).c_str(), &info) == 0);
    CHECK(info.st_uid == 65534u);
    const std::string othersFile = FileText(MarksFile(65534));
    const std::string storeOfA = Interrupted("SN-A", "zápis do EEPROM") + "\n";
    CHECK(sandbox.Cli({"read", "--card", "0"}).Errors == storeOfA);
    CHECK(Holder({"0", "10"}, other) == "told SN-A S\n");

    // Root sets the card: the mark ends for both, the other user's file untouched.
    const TChildResult set =
        sandbox.Cli({"write", "--card", "0", "UART1=none", "EUART3=none", "EUART4=K1"});
    CHECK(set.ExitStatus == 0);
    CHECK(set.Errors == storeOfA);
    CHECK(FileText(MarksFile(65534)) == othersFile);
    CHECK(sandbox.Cli({"read", "--card", "0"}).Errors == "");
    CHECK(Holder({"0", "10"}, other) == "");

    // The other way round: root's restart of card 1 left unfinished, the other user's completed
    // restart of it clears it, root's file untouched.
    CHECK(Holder({"0", "10", "operation", "X", "1", "SN-B"}) == "");
    const std::string rootsFile = FileText(MarksFile(0));
    CHECK(Holder({"0", "10"}, other) == "told SN-B X\n");
    CHECK(Holder({"0", "10", "operation", "X", "1", "SN-B", "complete"}, other) == "told SN-B X\n");
    CHECK(FileText(MarksFile(0)) == rootsFile);
    CHECK(sandbox.Cli({"read", "--card", "1"}).Errors == "");
}

// What stands in the marks' folder in the name of this user's file, or of the folder itself, is
// never written through: the lock works, and the program says once that it cannot keep marks.
// A file that names a user who does not own it is never read.
TEST_CASE("a link or another user's file in place of the marks: never written, the lock works")
{
    const TScratchDirectory scratch;
    const fs::path outside = scratch.Path() / "outside";
    const std::string untouched = "not a mark\n";
    const std::string ownName = MarksFile(geteuid()).u8string();
    struct TRow
    {
        const char *what;
        bool asRoot; // root alone can give a file to another user
        std::function<void(const fs::path &marks)> plant;
        std::string reason; // after the marks' folder's path
    };
    const TRow rows[] = {
        {"a link in the own file's name", false,
         [&](const fs::path &) {
             fs::remove(ownName);
             fs::create_symlink(outside, ownName);
         },
         "/" + std::to_string(geteuid()) + ".marks: not a file of this user's own"},
        {"another user's file in the own file's name", true,
         [&](const fs::path &) {
             fs::remove(ownName);
             std::ofstream(ownName) << untouched;
             REQUIRE(chown(ownName.c_str(), 65534, 65534) == 0);
         },
         "/" + std::to_string(geteuid()) + ".marks: not a file of this user's own"},
        {"a link in the folder's place", false,
         [&](const fs::path &marks) {
             fs::remove_all(marks);
             fs::create_directory(scratch.Path() / "elsewhere");
             fs::permissions(scratch.Path() / "elsewhere", fs::perms::all | fs::perms::sticky_bit);
             fs::create_symlink(scratch.Path() / "elsewhere", marks);
         },
         ": it is a symbolic link"},
    };
    for (const TRow &row : rows) {
        if (row.asRoot && geteuid() != 0)
            continue;
        SUBCASE(row.what)
        {
            TLockSandbox sandbox(TwoCards);
            std::ofstream(outside) << untouched;
            const fs::path marks = fs::u8path(platform::TCardLock::MarksName());
            {
                // The folder as a first program makes it.
                const platform::TCardLock lock(std::chrono::milliseconds(0));
            }
            row.plant(marks);
            const std::string notice =
                "Přerušení práce s kartou nelze zaznamenat: " + marks.u8string() + row.reason +
                "\n";
            const TChildResult written =
                sandbox.Cli({"write", "--card", "0", "UART1=none", "EUART3=none", "EUART4=K1"});
            CHECK(written.ExitStatus == 0);
            CHECK(written.Errors == notice);
            CHECK(FileText(outside) == untouched);
            CHECK(FileText(scratch.Path() / "elsewhere" / (std::to_string(geteuid()) + ".marks")) ==
                  "");
            if (row.asRoot)
                CHECK(FileText(ownName) == untouched);
            fs::remove_all(scratch.Path() / "elsewhere");
        }
    }

    // A file in another user's name that user does not own tells nothing.
    SUBCASE("a file in another user's name that user does not own")
    {
        TLockSandbox sandbox(TwoCards);
        const unsigned long someone = geteuid() == 65534 ? 65533 : 65534;
        CHECK(Holder({"0", "10", "operation", "W", "0", "SN-A"}) == "");
        fs::rename(MarksFile(geteuid()), MarksFile(someone));
        CHECK(sandbox.Cli({"read", "--card", "0"}).Errors == "");
    }
}
#endif

#ifdef _WIN32
// Any user may set the mark file read-only; the lock is the PC's all the same, and each command
// says once that it cannot keep marks.
TEST_CASE("a mark file nobody may write: commands work, each says once that marks cannot be kept")
{
    const fs::path marks = fs::u8path(platform::TCardLock::MarksName());
    SetFileAttributesW((marks / "card-operation.marks").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    TLockSandbox sandbox(TwoCards);
    {
        const platform::TCardLock lock(std::chrono::seconds(10));
        REQUIRE(lock.Held());
    }
    const fs::path file = marks / "card-operation.marks";
    REQUIRE(SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string notice =
        "Přerušení práce s kartou nelze zaznamenat: " + file.u8string() + ": ";
    const TChildResult written =
        sandbox.Cli({"write", "--card", "0", "UART1=none", "EUART3=none", "EUART4=K1"});
    CHECK(written.ExitStatus == 0);
    CHECK(written.Errors.rfind(notice, 0) == 0);
    CHECK(std::count(written.Errors.begin(), written.Errors.end(), '\n') == 1);
    const TChildResult listed = sandbox.Cli({"--json", "list"});
    CHECK(listed.ExitStatus == 0);
    const nlohmann::json warnings = nlohmann::json::parse(listed.Output)["warnings"];
    REQUIRE(warnings.size() == 1u);
    CHECK(warnings[0].get<std::string>().rfind(notice, 0) == 0);
    SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif

// The window's discovery hangs in the card library: at the window's deadline its host is ended
// and the cards are free for a command line started beside it, while the window lives on.
TEST_CASE("a window whose discovery hangs frees the PC's cards at its deadline and lives on")
{
    TLockSandbox sandbox(OneCard);
    sandbox.UseScenario("hung.scenario", std::string(OneCard) + "hang MemRead call=3\n");
    auto window = sandbox.StartWindow({"--timeout", "4"});
    REQUIRE(window->Started());
    const std::string windowProcess = std::to_string(window->Id());
    const auto hung = [&] {
        for (const TTraceLine &line : sandbox.Trace())
            if (line.Process == windowProcess && line.Call == "MemRead -> hang")
                return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!hung() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    REQUIRE(hung());

    sandbox.UseScenario("cards.scenario", OneCard);
    const auto started = std::chrono::steady_clock::now();
    const TChildResult listed = sandbox.Cli({"--wait", "120", "list"});
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    CHECK(listed.ExitStatus == 0);
    CHECK(listed.Output == "VLM-3307Q (Index=0, BUS=1, SLOT=2, sn. SN-A)\n");
    // It waited for the window's deadline, not for ever.
    CHECK(waited < 100.0);
    CHECK(window->Running());
    window->Kill();
    window->Wait();
}
