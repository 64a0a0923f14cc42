// The simulated library's scenarios and its state file, which keeps the cards' routing across
// runs.

#include "environment.h"
#include "printable.h"
#include "scenario.h"
#include "sim_entry_points.h"
#include "state_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

using namespace sim;

namespace {

// Reads the whole file in binary mode, so that the tests compare exact bytes. A file that cannot
// be opened gives an empty string.
std::string ReadText(const QString &path)
{
    std::ifstream file(path.toStdString(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before the next call looks at it. The folder has to exist already.
void WriteText(const QString &path, const std::string &text)
{
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

QString Scenario(const char *name)
{
    return QString(SCENARIO_DIR) + "/" + name;
}

// Compares what describes a card and its registers. The Restarts counter is left out, as it counts
// what happened to a card during a run.
bool SameCard(const TCard &a, const TCard &b)
{
    return a.DeviceId == b.DeviceId && a.Bus == b.Bus && a.Slot == b.Slot &&
           a.IdentBlock == b.IdentBlock && a.Routing == b.Routing && a.Eeprom == b.Eeprom &&
           a.RestartControl == b.RestartControl;
}

} // namespace

// Covers the way from text to a running simulation. ParseScenario turns text into a machine or an
// error, Configure does this for a scenario path and a state path and collects reports, and Reset
// installs the resulting machine for the library functions to act on. That machine is shared by
// the whole process, so a test that calls library functions must call Reset first and not count on
// what an earlier test left.
class TestSimConfig : public QObject
{
    Q_OBJECT

private slots:
    void defaultScenarioIsTheDefaultMachine();
    void shippedScenarios_data();
    void shippedScenarios();
    void syntaxErrors_data();
    void syntaxErrors();
    void misbehaviourLines();
    void callsGoOnAfterWhatTheySurvive();
    void brokenScenarioFailsEveryCall();
    void stateSurvivesARestartOfTheProgram();
    void unusableStateIsSetAside_data();
    void unusableStateIsSetAside();
    void saveFailureNamesItsReason_data();
    void saveFailureNamesItsReason();
    void noTwoCardsShareARegister();
    void printableText_data();
    void printableText();
};

void TestSimConfig::defaultScenarioIsTheDefaultMachine()
{
    const TScenario scenario = ParseScenario(ReadText(Scenario("default.scenario")), "default");
    QCOMPARE(QString::fromStdString(scenario.Error), QString());
    const TMachine defaults = DefaultMachine();
    // The sizes are compared first because the loop indexes both lists; on a mismatch QCOMPARE
    // leaves the function before an index can run past the end.
    QCOMPARE(scenario.Machine.Cards.size(), defaults.Cards.size());
    for (size_t i = 0; i < defaults.Cards.size(); ++i)
        QVERIFY2(SameCard(scenario.Machine.Cards[i], defaults.Cards[i]),
                 qPrintable(QString::number(i)));
}

void TestSimConfig::shippedScenarios_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("failures");
    QTest::newRow("no card") << "no-card.scenario" << 0 << 0;
    QTest::newRow("double assigned") << "double-assigned.scenario" << 1 << 0;
    QTest::newRow("unknown code") << "unknown-code.scenario" << 1 << 0;
    // Failures counts the fail lines of a scenario. Refused writes and an ignored store are
    // settings of a card, so the two rows below expect no failure.
    QTest::newRow("library failure") << "library-failure.scenario" << 2 << 1;
    QTest::newRow("writes not taken") << "writes-not-taken.scenario" << 1 << 0;
    QTest::newRow("EEPROM ignores a store") << "eeprom-ignores-store.scenario" << 1 << 0;
}

void TestSimConfig::shippedScenarios()
{
    QFETCH(QString, file);
    QFETCH(int, cards);
    QFETCH(int, failures);
    // The pointer from qPrintable lives until the end of this full expression, long enough for
    // Scenario to copy the name into its path.
    const TScenario scenario = ParseScenario(ReadText(Scenario(qPrintable(file))), "x");
    QCOMPARE(QString::fromStdString(scenario.Error), QString());
    QCOMPARE(int(scenario.Machine.Cards.size()), cards);
    QCOMPARE(int(scenario.Machine.Failures.size()), failures);
    QVERIFY(!scenario.Machine.Broken);
    // Tried by hand with scripts/run.sh, which must end as any program does.
    QVERIFY(!scenario.Machine.AtShutdown);
}

// Each row gives a scenario text and the start of the message it must produce. Messages begin with
// the name handed to the parser and a line number counted from 1.
void TestSimConfig::syntaxErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    const QString card = "card 0x401 bus=1 slot=2 serial=S\n";
    QTest::newRow("unknown keyword") << card + "rooting 1 2 3 4 0 0"
                                     << "s.txt:2: unknown keyword 'rooting'";
    QTest::newRow("routing first") << "routing 1 2 3 4 0 0"
                                   << "s.txt:1: routing before any card";
    QTest::newRow("five codes") << card + "routing 1 2 3 4 0"
                                << "s.txt:2: routing needs six codes";
    // 256 is the first value that no longer fits in a byte.
    QTest::newRow("code not a byte") << card + "eeprom 1 2 3 4 0 256"
                                     << "s.txt:2: '256' is not a byte";
    QTest::newRow("card without slot") << "card 0x401 bus=1"
                                       << "s.txt:1: card needs slot=<number>";
    // A number must fill the whole value: 1x is turned down although it starts with a digit.
    QTest::newRow("bad number") << "card 0x401 bus=1x slot=2"
                                << "s.txt:1: card needs bus=<number>";
    // The serial has 17 letters, one more than allowed.
    QTest::newRow("serial too long") << "card 1 bus=1 slot=2 serial=ABCDEFGHIJKLMNOPQ"
                                     << "s.txt:1: serial is longer than 16 characters";
    QTest::newRow("open quote") << card + "\n\ncard 1 bus=1 slot=2 serial=\"A B"
                                << "s.txt:4: a quote is not closed";
    // MemRead is known to fault, hang and slow but not to fail. It returns the value read and has
    // no status through which to report a failure.
    QTest::newRow("unknown function") << "fail MemRead card=0"
                                      << "s.txt:1: fail needs a function";
    QTest::newRow("call zero") << "fail Open card=0 from=0"
                               << "s.txt:1: from=<call number, 1 or more> expected";
    QTest::newRow("refused writes first") << "refuse-writes 0x280"
                                          << "s.txt:1: refuse-writes before any card";
    QTest::newRow("refused writes of nothing") << card + "refuse-writes"
                                               << "s.txt:2: refuse-writes needs one register";
    // The first offset is good, so this shows that the remaining words are checked as well and
    // that the message names the bad one.
    QTest::newRow("refused write not a number") << card + "refuse-writes 0x28C K2"
                                                << "s.txt:2: 'K2' is not a register offset";
    QTest::newRow("store ignored first") << "eeprom-ignores-store"
                                         << "s.txt:1: eeprom-ignores-store before any card";
    QTest::newRow("store ignored with more") << card + "eeprom-ignores-store 0x2C0"
                                             << "s.txt:2: eeprom-ignores-store takes nothing more";
    // The expected text stops after the first kind because syntaxErrors compares only the start of
    // the message.
    QTest::newRow("fault without kind") << "fault MemRead call=2"
                                        << "s.txt:1: fault needs kind=access-violation";
    QTest::newRow("fault of no kind") << "fault MemRead kind=melt"
                                      << "s.txt:1: fault needs kind=access-violation";
    // A hang has a keyword of its own, so it is not accepted as a kind of fault. The same holds
    // for exit further down.
    QTest::newRow("fault that hangs") << "fault MemRead kind=hang"
                                      << "s.txt:1: fault needs kind=access-violation";
    QTest::newRow("hang of a kind") << "hang MemRead kind=access-violation"
                                    << "s.txt:1: unknown hang field 'kind'";
    QTest::newRow("fault call zero") << "fault Open kind=illegal-instruction call=0"
                                     << "s.txt:1: call=<call number, 1 or more> expected";
    // Sleep can appear in a trace, but it is not one of the library's functions and so cannot be
    // made to fault.
    QTest::newRow("fault of no function") << "fault Sleep kind=access-violation"
                                          << "s.txt:1: fault needs one of the ten functions";
    QTest::newRow("fault that exits") << "fault MemRead kind=exit"
                                      << "s.txt:1: fault needs kind=access-violation";
    QTest::newRow("exit of a kind") << "exit MemRead kind=fail-fast"
                                    << "s.txt:1: unknown exit field 'kind'";
    // An exit status has to fit in 0 to 255, so 256 is the smallest value refused.
    QTest::newRow("exit status too big") << card + "exit Open status=256"
                                         << "s.txt:2: status=<exit status, 0 to 255> expected";
    // The wait must be given, while from= may be left out and then means the first call.
    QTest::newRow("slow without its wait") << card + "slow MemRead from=2"
                                           << "s.txt:2: slow needs ms=<milliseconds>";
    QTest::newRow("slow from call zero") << "slow MemWrite from=0 ms=5"
                                         << "s.txt:1: from=<call number, 1 or more> expected";
    QTest::newRow("shutdown of no kind") << "shutdown kind=access-violation"
                                         << "s.txt:1: shutdown needs kind=fault or kind=hang";
    // The shutdown line applies to the whole machine and can hold one kind, so a second line is an
    // error instead of replacing the first.
    QTest::newRow("shutdown twice") << "shutdown kind=fault\nshutdown kind=hang"
                                    << "s.txt:2: shutdown given twice";
}

// Each misbehaviour by its word, for the function and call named, and each slowdown; and the
// shutdown code's misbehaviour, one per scenario.
void TestSimConfig::misbehaviourLines()
{
    const TScenario scenario = ParseScenario("card 0x401 bus=1 slot=2\n"
                                             "fault MemRead kind=divide-by-zero call=7\n"
                                             "hang Close\n"
                                             "fault CardsInSystem kind=access-violation\n"
                                             "fault MemWrite kind=privileged-instruction call=2\n"
                                             "fault Open kind=illegal-instruction\n"
                                             "fault Card_DID kind=in-page-error\n"
                                             "fault BAR13_BaseAdr kind=noncontinuable call=3\n"
                                             "fault MemWrite kind=stack-overflow call=4\n"
                                             "fault Card_BUS kind=fail-fast\n"
                                             "fault MemRead kind=handled-access-violation call=2\n"
                                             "exit Card_SLOT status=0 call=5\n"
                                             "exit BAR11_BaseAdr\n"
                                             "slow MemRead from=4 ms=300\n"
                                             "slow Open ms=25\n",
                                             "s.txt");
    QCOMPARE(QString::fromStdString(scenario.Error), QString());
    // In the order of the scenario's lines, as the comparison goes by index. A line without call=
    // expects call 1, and the exit line without status= expects status 3, while status=0 is kept
    // as 0 and not taken for a missing value.
    const TMisbehaviour expected[] = {
        {TFunction::MemRead, 7, TMisbehaviourKind::DivideByZero},
        {TFunction::Close, 1, TMisbehaviourKind::Hang},
        {TFunction::CardsInSystem, 1, TMisbehaviourKind::AccessViolation},
        {TFunction::MemWrite, 2, TMisbehaviourKind::PrivilegedInstruction},
        {TFunction::Open, 1, TMisbehaviourKind::IllegalInstruction},
        {TFunction::Card_DID, 1, TMisbehaviourKind::InPageError},
        {TFunction::BAR13_BaseAdr, 3, TMisbehaviourKind::Noncontinuable},
        {TFunction::MemWrite, 4, TMisbehaviourKind::StackOverflow},
        {TFunction::Card_BUS, 1, TMisbehaviourKind::FailFast},
        {TFunction::MemRead, 2, TMisbehaviourKind::HandledAccessViolation},
        {TFunction::Card_SLOT, 5, TMisbehaviourKind::Exit, 0},
        {TFunction::BAR11_BaseAdr, 1, TMisbehaviourKind::Exit, 3},
    };
    const std::vector<TMisbehaviour> &found = scenario.Machine.Misbehaviours;
    // Also shows that the two slow lines were not put in this list. It has to hold before the loop
    // indexes both sides.
    QCOMPARE(found.size(), std::size(expected));
    for (size_t i = 0; i < found.size(); ++i) {
        // The index is given as the message, so a failure tells which line of the scenario was
        // misread.
        QVERIFY2(found[i].Function == expected[i].Function, qPrintable(QString::number(i)));
        QCOMPARE(found[i].Call, expected[i].Call);
        QVERIFY2(found[i].Kind == expected[i].Kind, qPrintable(QString::number(i)));
        QCOMPARE(found[i].ExitStatus, expected[i].ExitStatus);
    }
    const std::vector<TSlowdown> &slowdowns = scenario.Machine.Slowdowns;
    QCOMPARE(int(slowdowns.size()), 2);
    QVERIFY(slowdowns[0].Function == TFunction::MemRead &&
            slowdowns[1].Function == TFunction::Open);
    // from=4 is taken as given, while the slow line for Open has no from= and starts at call 1.
    QCOMPARE(slowdowns[0].FromCall, 4u);
    QCOMPARE(slowdowns[0].Milliseconds, 300u);
    QCOMPARE(slowdowns[1].FromCall, 1u);
    QCOMPARE(slowdowns[1].Milliseconds, 25u);
    // Without a shutdown line the field stays empty.
    QVERIFY(!scenario.Machine.AtShutdown);

    const std::pair<const char *, TMisbehaviourKind> shutdowns[] = {
        {"shutdown kind=fault", TMisbehaviourKind::AccessViolation},
        {"shutdown kind=hang", TMisbehaviourKind::Hang},
    };
    // Each line is parsed as a scenario of its own, since both together would be refused as a
    // repeated shutdown.
    for (const auto &[line, kind] : shutdowns) {
        const TScenario shutdown = ParseScenario(line, "s.txt");
        QCOMPARE(QString::fromStdString(shutdown.Error), QString());
        QVERIFY2(shutdown.Machine.AtShutdown == kind, line);
    }
}

// The two misbehaviours a call lives through, which are safe to do in the tests' own process:
// after the access violation the library handles itself, the call returns what it would have and
// whoever handled the signal before (QtTest's crash report) handles it again; a slow call waits
// before its work and adds no line to the trace.
void TestSimConfig::callsGoOnAfterWhatTheySurvive()
{
    TMachine machine;
    machine.Cards.push_back(MakeCard(ModelDeviceId, 1, 2, "S"));
    SetRouting(machine.Cards[0], {1, 2, 0, 0, 3, 4});
    // The number is the call it applies to: the second MemRead raises the access violation, the
    // first and third do not.
    machine.Misbehaviours.push_back(
        {TFunction::MemRead, 2, TMisbehaviourKind::HandledAccessViolation});
    // Takes effect from the third MemRead on, so the two earlier calls are not delayed.
    machine.Slowdowns.push_back({TFunction::MemRead, 3, 100});
    Reset(machine);
    const zavel_ox952::TEntryPoints library = EntryPoints();
    uint32_t base = 0, size = 0;
    // The card is opened and its base address fetched first, because MemRead takes an address
    // built on that base. Status 0 means success.
    QCOMPARE(library.Open(0, 0), 0u);
    QCOMPARE(library.BAR11_BaseAdr(0, &base, &size), 0u);

    struct sigaction before = {}, after = {};
    // With no new action given, sigaction only reports the current handler, so the check changes
    // nothing.
    QCOMPARE(sigaction(SIGSEGV, nullptr, &before), 0);
    const uint32_t first = library.MemRead(base, 0x280);
    QCOMPARE(first & 0xFF, 1u);
    // This is the call with the access violation inside. It must still return the same value as
    // the undisturbed call before it.
    QCOMPARE(library.MemRead(base, 0x280), first);
    QCOMPARE(sigaction(SIGSEGV, nullptr, &after), 0);
    // The library has to put back both the handler and its flags; otherwise a later real crash
    // would not reach Qt Test's report.
    QVERIFY(after.sa_sigaction == before.sa_sigaction && after.sa_flags == before.sa_flags);

    QElapsedTimer slow;
    slow.start();
    // Slot 1 holds code 2. The bits above the low byte are expected to match those of the first
    // register, so only the code differs.
    QCOMPARE(library.MemRead(base, 0x284), (first & ~0xFFu) | 2);
    // Only the lower limit is checked, since a busy computer can make the call take longer.
    QVERIFY2(slow.elapsed() >= 100, qPrintable(QString::number(slow.elapsed())));

    QStringList trace;
    for (const TCall &call : Machine().Trace)
        trace << QString::fromStdString(Describe(call));
    // The handled violation adds a line of its own before the line of the call it happened in,
    // while the slowed call leaves just its usual line. Three reads therefore give four lines.
    QCOMPARE(trace, (QStringList{"Open(0, 0)", "BAR11_BaseAdr(0)", "MemRead(card 0 BAR11 +0x280)",
                                 "MemRead -> handled-access-violation",
                                 "MemRead(card 0 BAR11 +0x280)", "MemRead(card 0 BAR11 +0x284)"}));
    QVERIFY(Machine().Violations.empty());
}

// A scenario with an error is not half-read: the whole machine is broken.
void TestSimConfig::syntaxErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    const TScenario scenario = ParseScenario(text.toStdString(), "s.txt");
    // The full message is printed when the start does not match, which shows how the parser read
    // the text.
    QVERIFY2(QString::fromStdString(scenario.Error).startsWith(error), scenario.Error.c_str());
    QVERIFY(scenario.Machine.Broken);
    // Several rows have a valid card before the faulty line; that card must be dropped as well.
    QVERIFY(scenario.Machine.Cards.empty());
}

// Follows a scenario error from the file to the callers: Configure reports it once, and the
// machine it returns makes the library functions fail.
void TestSimConfig::brokenScenarioFailsEveryCall()
{
    QTemporaryDir directory;
    const QString file = directory.filePath("broken.scenario");
    // The first line is correct and the error is on the second, so a card was already read when
    // parsing failed.
    WriteText(file, "card 0x401 bus=1 slot=2\nroutin 1 2 3 4 0 0\n");
    const TConfiguration configuration = Configure({file.toStdString(), ""});
    QCOMPARE(int(configuration.Reports.size()), 1);
    // Here the message starts with the full path of the file, as Configure uses it as the name in
    // the parser's messages.
    QVERIFY2(
        QString::fromStdString(configuration.Reports[0]).startsWith(file + ":2: unknown keyword"),
        configuration.Reports[0].c_str());

    Reset(configuration.Machine);
    uint32_t value = 0;
    // A status other than 0 is a failure. Even counting the cards must fail, instead of reporting
    // that there are none.
    QVERIFY(CardsInSystem(&value) != 0);
    QVERIFY(CardDID(0, &value) != 0);
    QVERIFY(Open(0, 0) != 0);
}

// The program changes the card, ends, starts again: the card still holds what it was given.
void TestSimConfig::stateSurvivesARestartOfTheProgram()
{
    QTemporaryDir directory;
    // The folder named state does not exist yet, so saving has to create it.
    const TEnvironment environment{Scenario("default.scenario").toStdString(),
                                   directory.filePath("state/cards.state").toStdString()};
    Reset(Configure(environment).Machine);
    uint32_t base = 0, second = 0;
    QCOMPARE(Open(1, 0), 0u);
    QCOMPARE(BAR11BaseAdr(1, &base, &second), 0u);
    // Sets slot 1 to code 4 in the live routing, before the store below copies all six slots.
    MemWrite(base, 0x284, 4);
    MemWrite(base, 0x2C0, 1); // store in the EEPROM
    // Comes after the store on purpose: slot 0 becomes 0 in the live routing while the EEPROM
    // keeps its 1, so the test can tell the two copies apart after the restart.
    MemWrite(base, 0x280, 0);
    QCOMPARE(Close(1), 0u);

    // Nothing but the state file and its lock file is left in its folder: no temporary file.
    QCOMPARE(QDir(directory.filePath("state")).entryList(QDir::Files),
             (QStringList{"cards.state", "cards.state.lock"}));

    // Configuring a second time with the same paths stands for the next start of the program. No
    // report may appear, as the state file is expected to be usable.
    const TConfiguration again = Configure(environment);
    QCOMPARE(int(again.Reports.size()), 0);
    const TCard &card = again.Machine.Cards[1];
    QCOMPARE(card.Routing, (std::array<uint8_t, 6>{0, 4, 0, 0, 3, 4}));
    QCOMPARE(card.Eeprom, (std::array<uint8_t, 6>{1, 4, 0, 0, 3, 4}));
    // Card 2 was not touched and must come back with its default routing, so saving one card's
    // change does not disturb another.
    QCOMPARE(again.Machine.Cards[2].Routing, DefaultMachine().Cards[2].Routing);
}

void TestSimConfig::unusableStateIsSetAside_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("reason");
    // The first line identifies the kind of file, the second the scenario it belongs to. The rows
    // that start with it get past both checks and fail further on.
    const QByteArray header = "VLM-3307Q simulated cards 1\nscenario default\n";
    // A complete and valid entry for card 0, so that the rows using it fail for the reason they
    // name.
    const QByteArray line = "card 0 routing 0 0 0 0 0 0 eeprom 0 0 0 0 0 0 control 0\n";
    QTest::newRow("garbage") << QByteArray("\x01\x02 nonsense") << "not a state file";
    // The last line breaks off in the middle of a word, as a write that was cut short would leave
    // it. The complete lines before it do not save the file.
    QTest::newRow("torn line")
        << header + line + "card 1 routing 4 4 4 4 4 4 eeprom 0 0 0 0 0 0 control 0\ncard 2 rou"
        << "unreadable line 'card 2 rou'";
    // Only card 0 is listed, while the default machine has more cards.
    QTest::newRow("card missing") << header + line << "a card of the scenario is missing";
    // The entry for card 0 is valid, but the scenario named in the second line is not the one in
    // use.
    QTest::newRow("other scenario")
        << QByteArray("VLM-3307Q simulated cards 1\nscenario 0123456789abcdef\n") + line
        << "it belongs to another scenario";
    QTest::newRow("code too big")
        << header + "card 0 routing 0 0 0 0 0 999 eeprom 0 0 0 0 0 0 control 0\n"
        << "unreadable line";
}

// The file is kept under a name of its own before anything replaces it, and only once.
void TestSimConfig::unusableStateIsSetAside()
{
    QFETCH(QByteArray, state);
    QFETCH(QString, reason);
    QTemporaryDir directory;
    const QString path = directory.filePath("cards.state");
    WriteText(path, state.toStdString());

    // The scenario path is empty, so the default machine is expected, with the state file meant to
    // be applied to it.
    const TConfiguration configuration = Configure({"", path.toStdString()});

    // The end of the new name is not known in advance, so the file is found by listing the folder.
    const QStringList setAside = QDir(directory.path()).entryList({"cards.state.bad-*"});
    QCOMPARE(setAside.size(), 1);
    const QString copy = directory.filePath(setAside[0]);
    // The bytes must be unchanged, so that the rejected state can still be examined or recovered.
    QCOMPARE(QByteArray::fromStdString(ReadText(copy)), state);
    QVERIFY(!QFile::exists(path));
    QCOMPARE(int(configuration.Reports.size()), 1);
    const QString report = QString::fromStdString(configuration.Reports[0]);
    // The start and the end are checked separately because some reasons in the data are just the
    // beginning of a longer text.
    QVERIFY2(report.startsWith("state file " + path + " (" + reason) &&
                 report.endsWith(") set aside as " + copy),
             qPrintable(report));
    for (size_t i = 0; i < configuration.Machine.Cards.size(); ++i)
        QVERIFY(SameCard(configuration.Machine.Cards[i], DefaultMachine().Cards[i]));

    // The bad file has been moved away, so a second start finds nothing to complain about and
    // makes no further copy.
    QCOMPARE(int(Configure({"", path.toStdString()}).Reports.size()), 0);
    QCOMPARE(QDir(directory.path()).entryList({"cards.state.bad-*"}), setAside);
}

void TestSimConfig::saveFailureNamesItsReason_data()
{
    // A trailing slash asks for a folder; without it a plain file is created.
    QTest::addColumn<QString>("obstacle"); // what stands in the way, below the folder
    QTest::addColumn<QString>("target");   // the state path, below the folder
    QTest::addColumn<QString>("error");    // {dir} for the folder
    QTest::newRow("a directory at the state path")
        << "cards.state/"
        << "cards.state"
        << "cannot replace {dir}/cards.state: Is a directory";
    // The state file's folder cannot be made because a file has its name. The X letters are still
    // in the message, as no temporary file was created whose name could replace them.
    QTest::newRow("a file where its folder should be")
        << "state"
        << "state/cards.state"
        << "cannot create a file {dir}/state/cards.state.tmp-XXXXXX: Not a directory";
}

void TestSimConfig::saveFailureNamesItsReason()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, target);
    QFETCH(QString, error);
    QTemporaryDir directory;
    if (obstacle.endsWith('/'))
        QVERIFY(QDir(directory.path()).mkpath(obstacle));
    else
        WriteText(directory.filePath(obstacle), "in the way\n");

    // SaveState hands its failure back as text, which must name the step, the path and the
    // system's reason.
    const std::string result =
        SaveState(StateText(DefaultMachine()), directory.filePath(target).toStdString());

    // The temporary folder has a different name in every run, so its path is filled in here. The
    // replacement works on a copy, as replace changes the string it is called on.
    QCOMPARE(QString::fromStdString(result), QString(error).replace("{dir}", directory.path()));
    // The temporary file is gone again.
    QCOMPARE(QDir(directory.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{obstacle.chopped(obstacle.endsWith('/') ? 1 : 0)});
}

// A scenario's most cards, each opened: every region each card reports lies apart from every
// other, and a restart of the first card touches no other card.
void TestSimConfig::noTwoCardsShareARegister()
{
    TMachine machine;
    // The third argument differs from card to card, so no two cards share the same place on the
    // bus.
    for (uint32_t i = 0; i < MaxCards; ++i)
        machine.Cards.push_back(MakeCard(ModelDeviceId, 1, i, "S"));
    // The trace is not looked at in this test, so recording is switched off.
    machine.Recording = false;
    Reset(machine);
    std::vector<std::pair<uint32_t, uint32_t>> regions; // first and last address
    for (uint32_t card = 0; card < MaxCards; ++card) {
        uint32_t base = 0, size = 0;
        QCOMPARE(Open(card, 0), 0u);
        QCOMPARE(BAR11BaseAdr(card, &base, &size), 0u);
        // The last address is inclusive: a region at 0x1000 with size 0x100 is stored as 0x1000 to
        // 0x10FF. Stored this way, a region ending at the very top of the 32-bit range does not
        // wrap to 0.
        regions.push_back({base, base + size - 1});
        QCOMPARE(BAR13BaseAdr(card, &base, &size), 0u);
        regions.push_back({base, base + size - 1});
    }
    // Sorted by first address, so comparing each region with the one before it is enough to find
    // an overlap between any two.
    std::sort(regions.begin(), regions.end());
    for (size_t i = 0; i < regions.size(); ++i) {
        // Catches a missing base address and a size of 0, whose last address would lie below the
        // first.
        QVERIFY(regions[i].first != 0 && regions[i].first <= regions[i].second);
        if (i > 0)
            QVERIFY2(regions[i - 1].second < regions[i].first, qPrintable(QString::number(i)));
    }

    uint32_t base = 0, size = 0;
    // Fetched again because the loop left its addresses behind in variables of its own.
    QCOMPARE(BAR13BaseAdr(0, &base, &size), 0u);
    // Setting bit 4 and then clearing it makes one restart, so the two writes must raise the
    // counter by exactly 1.
    MemWrite(base, 6, 0x10);
    MemWrite(base, 6, 0);
    QCOMPARE(Machine().Cards[0].Restarts, 1);
    // Starts at 1, as card 0 is the one restarted. A write that reached another card would show in
    // its counter or its control register.
    for (uint32_t card = 1; card < MaxCards; ++card)
        QVERIFY2(Machine().Cards[card].Restarts == 0 && Machine().Cards[card].RestartControl == 0,
                 qPrintable(QString::number(card)));
    QVERIFY(Machine().Violations.empty());
}

// Each row gives raw bytes, the text made printable, and the same text in quotes, where it may
// also be shortened.
void TestSimConfig::printableText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("printable");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << QByteArray("card 0x401") << "card 0x401"
                           << "'card 0x401'";
    // Control bytes become a backslash, an x and two capital hex digits, so they can no longer act
    // on a terminal.
    QTest::newRow("escape sequence") << QByteArray("\x1b[2Jx\x07") << "\\x1B[2Jx\\x07"
                                     << "'\\x1B[2Jx\\x07'";
    // The length of 5 is given because the text has a NUL inside, at which the string would
    // otherwise end.
    QTest::newRow("NUL, DEL, tab") << QByteArray("a\0b\x7f\t", 5) << "a\\x00b\\x7F\\x09"
                                   << "'a\\x00b\\x7F\\x09'";
    // Complete UTF-8 letters stay as they are, although their bytes lie above the ASCII range.
    QTest::newRow("UTF-8 letters") << QByteArray("Ji\xc5\x99\xc3\xad") << "Jiří"
                                   << "'Jiří'";
    // The two bytes are valid UTF-8 but encode a control character, so both are escaped. The
    // literal is split so that the digit 2 is not read as part of the hex escape before it.
    QTest::newRow("C1 control in UTF-8") << QByteArray("\xc2\x9b"
                                                       "2J")
                                         << "\\xC2\\x9B2J"
                                         << "'\\xC2\\x9B2J'";
    // One byte that UTF-8 does not use, one continuation byte without a start, and one start byte
    // with nothing after it. Each is escaped on its own.
    QTest::newRow("stray bytes") << QByteArray("\xff\x80\xc3") << "\\xFF\\x80\\xC3"
                                 << "'\\xFF\\x80\\xC3'";
    // Both sequences look like UTF-8 but are forbidden by it: the first encodes a slash in two
    // bytes instead of one, the second a surrogate.
    QTest::newRow("overlong and surrogate")
        << QByteArray("\xc0\xaf\xed\xa0\x80") << "\\xC0\\xAF\\xED\\xA0\\x80"
        << "'\\xC0\\xAF\\xED\\xA0\\x80'";
    // Only the quoted form has a limit: 80 of the 100 characters are kept, then three dots follow.
    // Printable returns the whole text.
    QTest::newRow("long") << QByteArray(100, 'x') << QString(100, 'x')
                          << "'" + QString(80, 'x') + "...'";
    // An escape is never cut in two.
    QTest::newRow("escape at the cut") << QByteArray(78, 'x') + "\x01" << QString(78, 'x') + "\\x01"
                                       << "'" + QString(78, 'x') + "...'";
}

void TestSimConfig::printableText()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, printable);
    QFETCH(QString, quoted);
    QCOMPARE(QString::fromStdString(Printable(text.toStdString())), printable);
    // The limit applies to the escaped text. With 78 letters and a four-character escape it would
    // be 82 long, so the escape is dropped as a whole and 78 characters remain.
    QCOMPARE(QString::fromStdString(Quoted(text.toStdString())), quoted);
}

// These tests open no window, so an application object without GUI support is enough and no
// display is needed.
QTEST_GUILESS_MAIN(TestSimConfig)
#include "tst_sim_config.moc"
