// The simulated library's scenarios and its state file, which keeps the cards' routing across
// runs.

#include "environment.h"
#include "scenario.h"
#include "state_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <sstream>

using namespace sim;

namespace {

std::string ReadText(const QString &path)
{
    std::ifstream file(path.toStdString(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteText(const QString &path, const std::string &text)
{
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

QString Scenario(const char *name)
{
    return QString(SCENARIO_DIR) + "/" + name;
}

bool SameCard(const TCard &a, const TCard &b)
{
    return a.DeviceId == b.DeviceId && a.Bus == b.Bus && a.Slot == b.Slot &&
           a.IdentBlock == b.IdentBlock && a.Routing == b.Routing && a.Eeprom == b.Eeprom &&
           a.RestartControl == b.RestartControl;
}

} // namespace

class TestSimConfig : public QObject
{
    Q_OBJECT

private slots:
    void defaultScenarioIsTheDefaultMachine();
    void shippedScenarios_data();
    void shippedScenarios();
    void syntaxErrors_data();
    void syntaxErrors();
    void brokenScenarioFailsEveryCall();
    void stateSurvivesARestartOfTheProgram();
    void unusableStateIsSetAside_data();
    void unusableStateIsSetAside();
};

void TestSimConfig::defaultScenarioIsTheDefaultMachine()
{
    const TScenario scenario = ParseScenario(ReadText(Scenario("default.scenario")), "default");
    QCOMPARE(QString::fromStdString(scenario.Error), QString());
    const TMachine defaults = DefaultMachine();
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
    QTest::newRow("library failure") << "library-failure.scenario" << 2 << 1;
}

void TestSimConfig::shippedScenarios()
{
    QFETCH(QString, file);
    QFETCH(int, cards);
    QFETCH(int, failures);
    const TScenario scenario = ParseScenario(ReadText(Scenario(qPrintable(file))), "x");
    QCOMPARE(QString::fromStdString(scenario.Error), QString());
    QCOMPARE(int(scenario.Machine.Cards.size()), cards);
    QCOMPARE(int(scenario.Machine.Failures.size()), failures);
    QVERIFY(!scenario.Machine.Broken);
}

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
    QTest::newRow("code not a byte") << card + "eeprom 1 2 3 4 0 256"
                                     << "s.txt:2: '256' is not a byte";
    QTest::newRow("card without slot") << "card 0x401 bus=1"
                                       << "s.txt:1: card needs slot=<number>";
    QTest::newRow("bad number") << "card 0x401 bus=1x slot=2"
                                << "s.txt:1: card needs bus=<number>";
    QTest::newRow("serial too long") << "card 1 bus=1 slot=2 serial=ABCDEFGHIJKLMNOPQ"
                                     << "s.txt:1: serial is longer than 16 characters";
    QTest::newRow("open quote") << card + "\n\ncard 1 bus=1 slot=2 serial=\"A B"
                                << "s.txt:4: a quote is not closed";
    QTest::newRow("unknown function") << "fail MemRead card=0"
                                      << "s.txt:1: fail needs a function";
    QTest::newRow("call zero") << "fail Open card=0 from=0"
                               << "s.txt:1: from=<call number, 1 or more> expected";
}

// A scenario with an error is not half-read: the whole machine is broken.
void TestSimConfig::syntaxErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    const TScenario scenario = ParseScenario(text.toStdString(), "s.txt");
    QVERIFY2(QString::fromStdString(scenario.Error).startsWith(error), scenario.Error.c_str());
    QVERIFY(scenario.Machine.Broken);
    QVERIFY(scenario.Machine.Cards.empty());
}

void TestSimConfig::brokenScenarioFailsEveryCall()
{
    QTemporaryDir directory;
    const QString file = directory.filePath("broken.scenario");
    WriteText(file, "card 0x401 bus=1 slot=2\nroutin 1 2 3 4 0 0\n");
    const TConfiguration configuration = Configure({file.toStdString(), ""});
    QCOMPARE(int(configuration.Reports.size()), 1);
    QVERIFY2(
        QString::fromStdString(configuration.Reports[0]).startsWith(file + ":2: unknown keyword"),
        configuration.Reports[0].c_str());

    Reset(configuration.Machine);
    uint32_t value = 0;
    QVERIFY(CardsInSystem(&value) != 0);
    QVERIFY(CardDID(0, &value) != 0);
    QVERIFY(Open(0, 0) != 0);
}

// The program changes the card, ends, starts again: the card still holds what it was given.
void TestSimConfig::stateSurvivesARestartOfTheProgram()
{
    QTemporaryDir directory;
    const TEnvironment environment{Scenario("default.scenario").toStdString(),
                                   directory.filePath("state/cards.state").toStdString()};
    Reset(Configure(environment).Machine);
    uint32_t base = 0, second = 0;
    QCOMPARE(Open(1, 0), 0u);
    QCOMPARE(BAR11BaseAdr(1, &base, &second), 0u);
    MemWrite(base, 0x284, 4);
    MemWrite(base, 0x2C0, 1); // store in the EEPROM
    MemWrite(base, 0x280, 0);
    QCOMPARE(Close(1), 0u);

    // Nothing but the state file is left in its folder.
    QCOMPARE(QDir(directory.filePath("state")).entryList(QDir::Files), QStringList{"cards.state"});

    const TConfiguration again = Configure(environment);
    QCOMPARE(int(again.Reports.size()), 0);
    const TCard &card = again.Machine.Cards[1];
    QCOMPARE(card.Routing, (std::array<uint8_t, 6>{0, 4, 0, 0, 3, 4}));
    QCOMPARE(card.Eeprom, (std::array<uint8_t, 6>{1, 4, 0, 0, 3, 4}));
    QCOMPARE(again.Machine.Cards[2].Routing, DefaultMachine().Cards[2].Routing);
}

void TestSimConfig::unusableStateIsSetAside_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("reason");
    const QByteArray header = "VLM-3307Q simulated cards 1\nscenario default\n";
    const QByteArray line = "card 0 routing 0 0 0 0 0 0 eeprom 0 0 0 0 0 0 control 0\n";
    QTest::newRow("garbage") << QByteArray("\x01\x02 nonsense") << "not a state file";
    QTest::newRow("torn line")
        << header + line + "card 1 routing 4 4 4 4 4 4 eeprom 0 0 0 0 0 0 control 0\ncard 2 rou"
        << "unreadable line 'card 2 rou'";
    QTest::newRow("card missing") << header + line << "a card of the scenario is missing";
    QTest::newRow("other scenario")
        << QByteArray("VLM-3307Q simulated cards 1\nscenario 0123456789abcdef\n") + line
        << "it belongs to another scenario";
    QTest::newRow("code too big")
        << header + "card 0 routing 0 0 0 0 0 999 eeprom 0 0 0 0 0 0 control 0\n"
        << "unreadable line";
}

void TestSimConfig::unusableStateIsSetAside()
{
    QFETCH(QByteArray, state);
    QFETCH(QString, reason);
    QTemporaryDir directory;
    const QString path = directory.filePath("cards.state");
    WriteText(path, state.toStdString());

    const TConfiguration configuration = Configure({"", path.toStdString()});

    QCOMPARE(int(configuration.Reports.size()), 1);
    const QString report = QString::fromStdString(configuration.Reports[0]);
    QVERIFY2(report.contains(path) && report.contains(reason), qPrintable(report));
    for (size_t i = 0; i < configuration.Machine.Cards.size(); ++i)
        QVERIFY(SameCard(configuration.Machine.Cards[i], DefaultMachine().Cards[i]));
}

QTEST_GUILESS_MAIN(TestSimConfig)
#include "tst_sim_config.moc"
