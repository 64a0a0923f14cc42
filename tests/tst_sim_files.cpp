// The simulated library against hostile scenario files, state files and environments, as a new
// user would try it: the built library, called from a process of its own (sim_call) in a sandbox
// folder. One table row per input, each checking the call's exit, the one line on standard
// error, what the state file holds afterwards, and that no other file changed: whatever stood at
// the state path is found under its set-aside name, and everything else, a victim file first of
// all, is as it was.

#include "SimSandbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace sandbox;

namespace {

const QByteArray Header = "VLM-3307Q simulated cards 1\nscenario default\n";
const QByteArray Card0 = "card 0 routing 0 0 0 0 0 0 eeprom 0 0 0 0 0 0 control 0\n";
const QByteArray Card1 = "card 1 routing 1 2 0 0 3 4 eeprom 1 2 0 0 3 4 control 0\n";
const QByteArray Card2 = "card 2 routing 0 0 3 4 1 2 eeprom 0 0 3 4 1 2 control 0\n";
const QByteArray DefaultState = Header + Card0 + Card1 + Card2;
// What the state rows' call does to the default machine: card 1's second register set to 4.
const QStringList WriteCard1 = {"write", "1", "bar11", "0x284", "4"};
const QByteArray WrittenState =
    Header + Card0 + "card 1 routing 1 4 0 0 3 4 eeprom 1 2 0 0 3 4 control 0\n" + Card2;
const QStringList Count = {"count"};

const QString StateBelowBase = "vlm3307q-uart-config/simulated-cards.state";
const int CallTimeoutMs = 10000;

// Bytes of a literal, NUL bytes included.
template <size_t N> QByteArray Bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

// A scenario of `cards` cards of the model.
QByteArray Cards(int cards)
{
    QByteArray text;
    for (int i = 0; i < cards; ++i)
        text += "card 0x401 bus=1 slot=" + QByteArray::number(i) + "\n";
    return text;
}

// One card, then comment lines up to `size` bytes.
QByteArray PaddedScenario(int size)
{
    QByteArray text = Cards(1);
    while (text.size() < size) {
        const int line = std::min(size - int(text.size()), 1000);
        text += "#" + QByteArray(std::max(line - 2, 0), 'x') + (line > 1 ? "\n" : "");
    }
    return text;
}

struct THostileInput
{
    const char *Name;
    std::function<void(TSandbox &)> Arrange;
    QStringList Call;
    int Exit;         // 0: every call succeeded; 1: the library refused one
    QString Stdout;   // sim_call's report, where it matters
    QString Stderr;   // the one line, without the library's name; "" for none. {root}
                      // stands for the sandbox folder, {bad} for the set-aside name
    QByteArray Saved; // the state file's content afterwards; "" for "as it was before"
    bool SetAside;    // what stood at the state path is found under a name of its own
};

const QString Prefix = "zavel_ox952 (simulated): ";

const std::vector<THostileInput> &HostileInputs()
{
    const auto stateFile = [](const QByteArray &text) {
        return [text](TSandbox &sandbox) { WriteAll(sandbox.State(), text); };
    };
    const auto scenario = [](const QByteArray &text) {
        return [text](TSandbox &sandbox) { sandbox.WriteScenario(text); };
    };
    const auto setAside = [](const QString &reason) {
        return "state file {root}/state/cards.state (" + reason + ") set aside as {bad}";
    };
    const QString scenarioFails = "; every call fails";
    const QByteArray AsBefore;
    static const std::vector<THostileInput> inputs = {
        // The state file and the files beside it.
        {"a link at the old temporary name",
         [](TSandbox &s) { s.Link(s.State() + ".tmp", s.Victim()); }, WriteCard1, 0, "", "",
         WrittenState, false},
        {"a link at the state path to a state file elsewhere",
         [](TSandbox &s) {
             WriteAll(s.Path("elsewhere.state"), DefaultState);
             s.Link(s.State(), s.Path("elsewhere.state"));
         },
         WriteCard1, 0, "", "", WrittenState, false},
        {"a link at the state path to a file of the user's",
         [](TSandbox &s) { s.Link(s.State(), s.Victim()); }, WriteCard1, 0, "",
         setAside("not a state file of the simulated cards"), WrittenState, true},
        {"a link at the state path to a device",
         [](TSandbox &s) { s.Link(s.State(), "/dev/zero"); }, WriteCard1, 0, "",
         setAside("a character device, not a regular file"), WrittenState, true},
        {"a corrupt state file", stateFile("\x01\x02 nonsense\n"), WriteCard1, 0, "",
         setAside("not a state file of the simulated cards"), WrittenState, true},
        {"a truncated state file", stateFile(Header + Card0 + "card 1 rou"), WriteCard1, 0, "",
         setAside("unreadable line 'card 1 rou'"), WrittenState, true},
        {"an empty state file", stateFile(""), WriteCard1, 0, "",
         setAside("not a state file of the simulated cards"), WrittenState, true},
        {"a state file of another scenario",
         stateFile("VLM-3307Q simulated cards 1\nscenario 0123456789abcdef\n" + Card0), WriteCard1,
         0, "", setAside("it belongs to another scenario"), WrittenState, true},
        {"terminal escapes in the state file",
         stateFile(Header + "card 0 \x1b]0;owned\x07\x1b[2J routing\n"), WriteCard1, 0, "",
         setAside("unreadable line 'card 0 \\x1B]0;owned\\x07\\x1B[2J routing'"), WrittenState,
         true},
        {"a state file over 1 MiB", stateFile(DefaultState + QByteArray(1024 * 1024, '\n')),
         WriteCard1, 0, "", setAside("larger than 1 MiB"), WrittenState, true},
        {"a directory at the state path", [](TSandbox &s) { QDir().mkpath(s.State()); }, WriteCard1,
         0, "",
         "cards' state not kept: {root}/state/cards.state is a directory, not a regular file",
         AsBefore, false},
        {"a FIFO at the state path", [](TSandbox &s) { s.Fifo(s.State()); }, WriteCard1, 0, "",
         "cards' state not kept: {root}/state/cards.state is a FIFO, not a regular file", AsBefore,
         false},
        {"a link at the lock file", [](TSandbox &s) { s.Link(s.State() + ".lock", s.Victim()); },
         WriteCard1, 0, "",
         "state not saved: cannot lock {root}/state/cards.state.lock: Too many levels of symbolic "
         "links",
         AsBefore, false},

        // Where the state is kept without the library's own variable.
        {"an absolute XDG_STATE_HOME",
         [](TSandbox &s) {
             s.Set("XDG_STATE_HOME", s.Path("xdg"));
             s.StateFromBaseFolders(s.Path("xdg/") + StateBelowBase);
         },
         WriteCard1, 0, "", "", WrittenState, false},
        {"a relative XDG_STATE_HOME",
         [](TSandbox &s) {
             s.Set("XDG_STATE_HOME", "relative/state");
             s.StateFromBaseFolders(s.Path("home/.local/state/") + StateBelowBase);
         },
         WriteCard1, 0, "", "XDG_STATE_HOME 'relative/state' is not an absolute path; ignored",
         WrittenState, false},
        {"neither HOME nor XDG_STATE_HOME",
         [](TSandbox &s) {
             s.Unset("HOME");
             s.StateFromBaseFolders("");
         },
         WriteCard1, 0, "",
         "cards' state not kept: neither XDG_STATE_HOME nor HOME names a folder for it", AsBefore,
         false},

        // The scenario.
        {"a scenario that is a directory",
         [](TSandbox &s) {
             QDir().mkpath(s.Scenario());
             s.UseScenario(s.Scenario());
         },
         Count, 1, "",
         "{root}/scenario: cannot read the scenario: a directory, not a regular file" +
             scenarioFails,
         AsBefore, false},
        {"/dev/zero as the scenario", [](TSandbox &s) { s.UseScenario("/dev/zero"); }, Count, 1, "",
         "/dev/zero: cannot read the scenario: a character device, not a regular file" +
             scenarioFails,
         AsBefore, false},
        {"a FIFO without a writer as the scenario",
         [](TSandbox &s) {
             s.Fifo(s.Scenario());
             s.UseScenario(s.Scenario());
         },
         Count, 1, "",
         "{root}/scenario: cannot read the scenario: a FIFO, not a regular file" + scenarioFails,
         AsBefore, false},
        {"a missing scenario", [](TSandbox &s) { s.UseScenario(s.Scenario()); }, Count, 1, "",
         "{root}/scenario: cannot read the scenario: No such file or directory" + scenarioFails,
         AsBefore, false},
        {"a scenario of exactly 1 MiB", scenario(PaddedScenario(1024 * 1024)), Count, 0, "cards 1",
         "", AsBefore, false},
        {"a scenario one byte over 1 MiB", scenario(PaddedScenario(1024 * 1024 + 1)), Count, 1, "",
         "{root}/scenario: cannot read the scenario: larger than 1 MiB" + scenarioFails, AsBefore,
         false},
        {"a million cards", scenario(Cards(1000000)), Count, 1, "",
         "{root}/scenario: cannot read the scenario: larger than 1 MiB" + scenarioFails, AsBefore,
         false},
        {"256 cards", scenario(Cards(256)), Count, 0, "cards 256", "", AsBefore, false},
        {"257 cards", scenario(Cards(257)), Count, 1, "",
         "{root}/scenario:257: more than 256 cards" + scenarioFails, AsBefore, false},
        {"binary garbage in the scenario",
         scenario(Bytes("\x1b[31mred\x07\x00\xff\xc2\x85z card\n")), Count, 1, "",
         "{root}/scenario:1: unknown keyword '\\x1B[31mred\\x07\\x00\\xFF\\xC2\\x85z'" +
             scenarioFails,
         AsBefore, false},
        {"a keyword of a million bytes", scenario(QByteArray(1000000, 'A') + " 1\n"), Count, 1, "",
         "{root}/scenario:1: unknown keyword '" + QString(80, 'A') + "...'" + scenarioFails,
         AsBefore, false},
        {"a card field of a million bytes",
         scenario("card 0x401 bus=1 slot=1 " + QByteArray(1000000, 'f') + "=1\n"), Count, 1, "",
         "{root}/scenario:1: unknown card field '" + QString(80, 'f') + "...'" + scenarioFails,
         AsBefore, false},
    };
    return inputs;
}

} // namespace

class TestSimFiles : public QObject
{
    Q_OBJECT

private slots:
    void hostileInput_data();
    void hostileInput();
    void twoProgramsKeepBothChanges();
    void twoProgramsAtOnceLoseNoChange();
    void traceFileTakesEachProcessCalls();
    void traceFileIsNeverWrittenThroughALink();
    void programsOwnFaultIsNotCaught();
};

void TestSimFiles::hostileInput_data()
{
    QTest::addColumn<int>("row");
    const std::vector<THostileInput> &inputs = HostileInputs();
    for (size_t i = 0; i < inputs.size(); ++i)
        QTest::newRow(inputs[i].Name) << int(i);
}

void TestSimFiles::hostileInput()
{
    QFETCH(int, row);
    const THostileInput &input = HostileInputs()[row];
    TSandbox sandbox;
    input.Arrange(sandbox);
    if (QTest::currentTestFailed())
        return;
    const QString state = sandbox.State().isEmpty() ? QString() : sandbox.Below(sandbox.State());
    const TSnapshot before = Snapshot(sandbox.Root());

    TOutcome outcome;
    QVERIFY2(Call(sandbox, input.Call, outcome, CallTimeoutMs),
             "the call did not return within 10 s");
    const TSnapshot after = Snapshot(sandbox.Root());

    // Nothing changed but the state file: the victim is intact, and all that is new is the
    // state file, the folders above it, its lock file and its set-aside copy.
    QCOMPARE(QCryptographicHash::hash(ReadAll(sandbox.Victim()), QCryptographicHash::Sha256),
             QCryptographicHash::hash(TSandbox::VictimText, QCryptographicHash::Sha256));
    QStringList setAside;
    for (const auto &[path, signature] : after)
        if (!state.isEmpty() && path.startsWith(state + ".bad-"))
            setAside << path;
    for (const auto &[path, signature] : before)
        if (path != state)
            QVERIFY2(after.count(path) && after.at(path) == signature, qPrintable(path));
    for (const auto &[path, signature] : after) {
        const bool expectedNew = before.count(path) || path == state || path == state + ".lock" ||
                                 setAside.contains(path) ||
                                 (signature == "folder" && state.startsWith(path + "/"));
        QVERIFY2(expectedNew, qPrintable("unexpected " + path));
    }

    QCOMPARE(outcome.Exit, input.Exit);
    if (!input.Stdout.isEmpty())
        QCOMPARE(outcome.Stdout, QStringList{input.Stdout});
    QString expected = input.Stderr;
    expected.replace("{root}", sandbox.Root());
    if (!setAside.isEmpty())
        expected.replace("{bad}", sandbox.Path(setAside[0]));
    QCOMPARE(outcome.Stderr, expected.isEmpty() ? QStringList() : QStringList{Prefix + expected});

    // Whatever stood at the state path, now under its set-aside name; the state file as saved.
    QCOMPARE(setAside.size(), input.SetAside ? 1 : 0);
    if (input.SetAside)
        QCOMPARE(after.at(setAside[0]), before.at(state));
    if (!input.Saved.isEmpty()) {
        QCOMPARE(Signature(sandbox.State()).left(5), QByteArray("file "));
        QCOMPARE(ReadAll(sandbox.State()), input.Saved);
    } else if (!state.isEmpty()) {
        QCOMPARE(after.count(state) ? after.at(state) : "absent",
                 before.count(state) ? before.at(state) : "absent");
    }
}

// Two programs have the same card open, which the card counts as a breach (they ought to take
// turns); each writes a different routing register. As on one real card, both changes stay.
void TestSimFiles::twoProgramsKeepBothChanges()
{
    TSandbox sandbox;
    QProcess first, second;
    // Both open card 1 and learn its routing before either writes.
    sandbox.Prepare(first, {"--wait", "write", "1", "bar11", "0x280", "4"});
    sandbox.Prepare(second, {"--wait", "write", "1", "bar11", "0x284", "3"});
    for (QProcess *program : {&first, &second}) {
        program->start();
        QVERIFY(program->waitForReadyRead(CallTimeoutMs));
        QCOMPARE(program->readLine(), QByteArray("ready\n"));
    }
    for (QProcess *program : {&first, &second}) {
        program->write("go\n");
        QVERIFY(program->waitForFinished(CallTimeoutMs));
        QCOMPARE(program->exitCode(), 0);
        QCOMPARE(program->readAllStandardError(), QByteArray());
    }
    QCOMPARE(ReadAll(sandbox.State()),
             Header + Card0 + "card 1 routing 4 3 0 0 3 4 eeprom 1 2 0 0 3 4 control 0\n" + Card2);
}

// Two programs write their own registers of one card over and over at the same time: no write
// of either is lost between the other's reading and writing of the state file.
void TestSimFiles::twoProgramsAtOnceLoseNoChange()
{
    TSandbox sandbox;
    // 60 writes cycling through the codes, the last one `last`.
    const auto writes = [](const char *offset, int last) {
        QStringList arguments = {"write", "1", "bar11"};
        for (int i = 0; i < 60; ++i)
            arguments << offset << QString::number((last + 1 + i) % 5);
        return arguments;
    };
    QProcess first, second;
    sandbox.Prepare(first, writes("0x288", 3));
    sandbox.Prepare(second, writes("0x28C", 1));
    first.start();
    second.start();
    for (QProcess *program : {&first, &second}) {
        QVERIFY(program->waitForFinished(CallTimeoutMs * 3));
        QCOMPARE(program->exitCode(), 0);
        QCOMPARE(program->readAllStandardError(), QByteArray());
    }
    QCOMPARE(ReadAll(sandbox.State()),
             Header + Card0 + "card 1 routing 1 2 3 1 3 4 eeprom 1 2 0 0 3 4 control 0\n" + Card2);
}

// Each process appends its calls' lines, worded as the in-process trace words them, after its
// process id and the time.
void TestSimFiles::traceFileTakesEachProcessCalls()
{
    TSandbox sandbox;
    sandbox.Set("ZAVEL_OX952_SIM_TRACE", sandbox.Path("calls.trace"));
    TOutcome outcome;
    QVERIFY(Call(sandbox, Count, outcome, CallTimeoutMs));
    QCOMPARE(outcome.Exit, 0);
    QVERIFY(Call(sandbox, {"write", "1", "bar11", "0x280", "4"}, outcome, CallTimeoutMs));
    QCOMPARE(outcome.Exit, 0);
    // Each line: the calling process's id, the time, the call.
    QStringList processes, calls;
    double previousTime = 0;
    for (const QByteArray &line : ReadAll(sandbox.Path("calls.trace")).split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> words = line.split(' ');
        QVERIFY2(words.size() >= 3, line.constData());
        bool isNumber = false;
        QVERIFY(words[0].toULong(&isNumber) > 0 && isNumber);
        const double time = words[1].toDouble(&isNumber);
        QVERIFY(isNumber && time >= previousTime);
        previousTime = time;
        processes << QString::fromUtf8(words[0]);
        calls << QString::fromUtf8(line.mid(words[0].size() + words[1].size() + 2));
    }
    QCOMPARE(calls, QStringList({"CardsInSystem", "Open(1, 0)", "BAR11_BaseAdr(1)",
                                 "MemWrite(card 1 BAR11 +0x280, 0x4)", "Close(1)"}));
    // Two processes: the count, then the write.
    QVERIFY(processes[0] != processes[1]);
    QCOMPARE(processes.mid(1), QStringList(4, processes[1]));
}

// A link at the trace path is refused with one line; what it points to stays as it was, and the
// calls themselves go on.
void TestSimFiles::traceFileIsNeverWrittenThroughALink()
{
    TSandbox sandbox;
    sandbox.Link(sandbox.Path("calls.trace"), sandbox.Victim());
    sandbox.Set("ZAVEL_OX952_SIM_TRACE", sandbox.Path("calls.trace"));
    TOutcome outcome;
    QVERIFY(Call(sandbox, Count, outcome, CallTimeoutMs));
    QCOMPARE(outcome.Exit, 0);
    QCOMPARE(outcome.Stderr,
             QStringList{"zavel_ox952 (simulated): call trace not written: cannot append to " +
                         sandbox.Path("calls.trace") + ": it is a symbolic link"});
    QCOMPARE(ReadAll(sandbox.Victim()), TSandbox::VictimText);
}

QTEST_GUILESS_MAIN(TestSimFiles)
#include "tst_sim_files.moc"

// Nothing of the binding's stands in front of a fault in the process that bound the library: a
// program that faults in its own code after a library call ends at once.
void TestSimFiles::programsOwnFaultIsNotCaught()
{
    TSandbox sandbox;
    TOutcome outcome;
    QVERIFY(Call(sandbox, {"count-then-fault"}, outcome, CallTimeoutMs));
    QCOMPARE(outcome.Stdout, QStringList{"cards 3"});
    // Killed by the signal; under the sanitizers their handler reports it and exits with 1.
    QVERIFY2(outcome.Exit != 0, qPrintable(outcome.Stderr.join('\n')));
}
