/*
 * Gives a test a temporary folder, calls the simulated library from a child process there and
 * describes what stands in the folder. The constructor lays out the folders, the victim file and
 * the environment; Prepare hands them to a QProcess, and Call runs it and collects the outcome.
 * Comparing two Snapshots, before and after a call, shows what it changed. lstat and mkfifo tie
 * this code to POSIX systems.
 */
#include "SimSandbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

namespace sandbox {

const QByteArray TSandbox::VictimText = "a file of the user's own, which no input may change\n";

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty bytes as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray Signature(const QString &path)
{
    struct stat info;
    // lstat describes a link itself, so a file replaced by a link to equal content still changes
    // its signature, and a dangling link is not "absent".
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "absent";
    if (S_ISLNK(info.st_mode))
        return "link to " + QFile::encodeName(QFile::symLinkTarget(path));
    if (S_ISDIR(info.st_mode))
        return "folder";
    if (S_ISFIFO(info.st_mode))
        return "fifo";
    if (S_ISREG(info.st_mode))
        return "file " +
               QCryptographicHash::hash(ReadAll(path), QCryptographicHash::Sha256).toHex();
    return "other";
}

namespace {

void TakeSnapshot(const QString &root, const QString &below, TSnapshot &snapshot)
{
    const QDir folder(root + "/" + below);
    // Hidden brings in dot files; System brings in FIFOs and broken links, which Qt leaves out
    // otherwise.
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString &name : folder.entryList(filters)) {
        const QString relative = below.isEmpty() ? name : below + "/" + name;
        snapshot[relative] = Signature(root + "/" + relative);
        // A link to a folder has a "link to" signature and is not entered, so links cannot lead
        // the walk out of the root or round in a circle.
        if (snapshot[relative] == "folder")
            TakeSnapshot(root, relative, snapshot);
    }
}

QStringList Lines(const QByteArray &text)
{
    // The newline at the end gives no empty last line, but blank lines in between go too:
    // "a\n\nb\n" gives two lines.
    return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TSnapshot Snapshot(const QString &root)
{
    TSnapshot snapshot;
    TakeSnapshot(root, "", snapshot);
    return snapshot;
}

TSandbox::TSandbox()
{
    root = folder.path();
    for (const char *below : {"cwd", "home", "state"})
        QDir(root).mkpath(below);
    WriteAll(Victim(), VictimText);
    environment = QProcessEnvironment::systemEnvironment();
    // The settings of whoever runs the tests must not reach the library. The sandbox's own values
    // are set only after this, or they would be removed as well.
    for (const char *name :
         {"ZAVEL_OX952_SIM_SCENARIO", "ZAVEL_OX952_SIM_STATE", "XDG_STATE_HOME", "HOME"})
        environment.remove(name);
    environment.insert("HOME", Path("home"));
    KeepStateAt(Path("state/cards.state"));
}

void TSandbox::KeepStateAt(const QString &path)
{
    state = path;
    Set("ZAVEL_OX952_SIM_STATE", path);
}

void TSandbox::StateFromBaseFolders(const QString &expected)
{
    Unset("ZAVEL_OX952_SIM_STATE");
    state = expected;
}

void TSandbox::WriteScenario(const QByteArray &text)
{
    WriteAll(Scenario(), text);
    UseScenario(Scenario());
}

void TSandbox::Link(const QString &path, const QString &target)
{
    QVERIFY2(QFile::link(target, path), qPrintable(path));
}

void TSandbox::Fifo(const QString &path)
{
    QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

void TSandbox::Prepare(QProcess &process, const QStringList &arguments) const
{
    process.setProgram(SIM_CALL);
    process.setArguments(QStringList{SIM_LIBRARY} + arguments);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(Path("cwd"));
}

bool Call(const TSandbox &sandbox, const QStringList &arguments, TOutcome &outcome, int timeoutMs)
{
    QProcess process;
    sandbox.Prepare(process, arguments);
    process.start();
    // Also false when the process could not be started. `outcome` is left as it was then, and the
    // second wait lets the killed process end before its QProcess is destroyed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    // An exit code means something only after a normal exit.
    outcome.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.Stdout = Lines(process.readAllStandardOutput());
    outcome.Stderr = Lines(process.readAllStandardError());
    return true;
}

} // namespace sandbox
