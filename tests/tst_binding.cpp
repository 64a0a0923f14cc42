// Binding the card library at run time: a real library file, a missing one, an incomplete one.

#include "zavel_ox952.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace zavel_ox952;

namespace {

// The functions that did not report failure.
QStringList FunctionsThatDidNotFail()
{
    uint32_t value = 0;
    QStringList working;
    if (OX952_CardsInSystem(&value) == 0)
        working << "CardsInSystem";
    if (OX952_Card_DID(0, &value) == 0)
        working << "Card_DID";
    if (OX952_Card_BUS(0, &value) == 0)
        working << "Card_BUS";
    if (OX952_Card_SLOT(0, &value) == 0)
        working << "Card_SLOT";
    if (OX952_Open(0, 0) == 0)
        working << "Open";
    if (OX952_BAR11_BaseAdr(0, &value, &value) == 0)
        working << "BAR11_BaseAdr";
    if (OX952_BAR13_BaseAdr(0, &value, &value) == 0)
        working << "BAR13_BaseAdr";
    if (OX952_MemWrite(0x1000, 0x280, 0) == 0)
        working << "MemWrite";
    if (OX952_MemRead(0x1000, 0x280) != NotBound)
        working << "MemRead";
    if (OX952_Close(0) == 0)
        working << "Close";
    return working;
}

} // namespace

class TestBinding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { Unbind(); }

    void realLibraryByAbsolutePath();
    void unusableLibrary_data();
    void unusableLibrary();
    void neverFromTheCurrentDirectory();

private:
    QTemporaryDir stateDirectory;
};

// The simulated library keeps its cards' state in this test's own folder, starting from its
// default machine.
void TestBinding::initTestCase()
{
    QVERIFY(stateDirectory.isValid());
    qunsetenv("ZAVEL_OX952_SIM_SCENARIO");
    qputenv("ZAVEL_OX952_SIM_STATE", stateDirectory.filePath("cards.state").toLocal8Bit());
}

void TestBinding::realLibraryByAbsolutePath()
{
    std::string error;
    QVERIFY2(BindLibraryFile(SIM_LIBRARY, error), error.c_str());
    QVERIFY(IsBound());

    uint32_t count = 0, id = 0, base = 0, second = 0;
    QCOMPARE(OX952_CardsInSystem(&count), 0u);
    QCOMPARE(count, 3u);
    QCOMPARE(OX952_Card_DID(1, &id), 0u);
    QCOMPARE(id, 0x0401u);
    QCOMPARE(OX952_Open(1, 0), 0u);
    QCOMPARE(OX952_BAR11_BaseAdr(1, &base, &second), 0u);
    QVERIFY(base != 0);
    // The simulated card's first routing register holds code 1, with other bits above it.
    QCOMPARE(OX952_MemRead(base, 0x280) & 0xFF, 1u);
    OX952_MemWrite(base, 0x280, 4);
    QCOMPARE(OX952_MemRead(base, 0x280) & 0xFF, 4u);
    QCOMPARE(OX952_Close(1), 0u);
    QVERIFY(QFile::exists(stateDirectory.filePath("cards.state")));
}

void TestBinding::unusableLibrary_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "/nonexistent/libzavel_ox952.so"
                             << "No such file";
    QTest::newRow("lacks a function") << INCOMPLETE_LIBRARY << "OX952_MemRead";
}

void TestBinding::unusableLibrary()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    std::string error;
    QVERIFY(BindLibraryFile(SIM_LIBRARY, error));

    QVERIFY(!BindLibraryFile(path.toStdString(), error));

    const QString message = QString::fromStdString(error);
    QVERIFY2(message.contains(path) && message.contains(reason), qPrintable(message));
    QVERIFY(!IsBound());
    QCOMPARE(FunctionsThatDidNotFail(), QStringList());
}

// The test program's folder holds no card library; one in the current directory must not be used.
void TestBinding::neverFromTheCurrentDirectory()
{
    // Once a library of that name is loaded, the loader hands it out again; so look in a fresh
    // process.
    if (!qEnvironmentVariableIsSet("BINDING_TEST_CHILD")) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("BINDING_TEST_CHILD", "1");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"neverFromTheCurrentDirectory"});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        return;
    }

    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    QVERIFY(QFile::copy(SIM_LIBRARY, directory.filePath(LibraryFileName)));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(directory.path()));

    std::string error;
    const bool bound = BindLibrary(error);
    QDir::setCurrent(previous);

    QVERIFY(!bound);
    QVERIFY2(QString::fromStdString(error).contains(LibraryFileName), error.c_str());
    QCOMPARE(FunctionsThatDidNotFail(), QStringList());
}

QTEST_GUILESS_MAIN(TestBinding)
#include "tst_binding.moc"
