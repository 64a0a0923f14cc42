#pragma once

// A sandbox folder in which the built simulated library is called from a process of its own
// (sim_call), and what the call left there.

#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <map>

namespace sandbox {

QByteArray ReadAll(const QString &path);
void WriteAll(const QString &path, const QByteArray &bytes);

// What stands at a path, a link not followed ("file <sha-256>", "link to <target>", "folder",
// "fifo", "absent"...): enough to tell whether anything there changed.
QByteArray Signature(const QString &path);

// Every path below a folder (links not followed) with its Signature.
using TSnapshot = std::map<QString, QByteArray>;
TSnapshot Snapshot(const QString &root);

// A folder of its own for one test, holding a victim file, with an environment that keeps the
// simulated cards' state in it (and nowhere else) unless the test says otherwise.
class TSandbox
{
public:
    static const QByteArray VictimText;

    TSandbox();

    QString Path(const QString &below) const { return root + "/" + below; }
    QString Root() const { return root; }
    QString Victim() const { return Path("victim"); }
    QString Scenario() const { return Path("scenario"); }
    // Where the library is to keep the state; empty where it keeps none.
    QString State() const { return state; }
    // A path below the sandbox, relative to it.
    QString Below(const QString &path) const { return path.mid(root.size() + 1); }

    void Set(const QString &name, const QString &value) { environment.insert(name, value); }
    void Unset(const QString &name) { environment.remove(name); }
    void KeepStateAt(const QString &path);
    // No state variable of the library's own: the state's place follows XDG_STATE_HOME and HOME.
    void StateFromBaseFolders(const QString &expected);
    void UseScenario(const QString &path) { Set("ZAVEL_OX952_SIM_SCENARIO", path); }
    void WriteScenario(const QByteArray &text);
    void Link(const QString &path, const QString &target);
    void Fifo(const QString &path);

    // Sets up sim_call with `arguments`, this sandbox's environment and its cwd folder.
    void Prepare(class QProcess &process, const QStringList &arguments) const;

private:
    QTemporaryDir folder;
    QString root;
    QString state;
    QProcessEnvironment environment;
};

struct TOutcome
{
    int Exit = -1; // -1 if it crashed
    QStringList Stdout;
    QStringList Stderr;
};

// Runs sim_call with `arguments` in the sandbox. Returns false if it did not end within
// `timeoutMs` (it is killed then), so a call that hangs fails a test instead of hanging it.
bool Call(const TSandbox &sandbox, const QStringList &arguments, TOutcome &outcome, int timeoutMs);

} // namespace sandbox
