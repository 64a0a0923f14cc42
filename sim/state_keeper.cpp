/*
 * Shares the machine's card state with other programs through the state file. Change takes the
 * lock, reads the kept state again, runs the caller's change on top of it and saves the result
 * while the lock is still held. Load and Refresh take the same lock but save no state. Claims are
 * separate byte locks on the same lock file, held in a map by card index. Trouble is gathered as
 * lines and handed to the report callback at the end of an operation.
 */
#include "state_keeper.h"

#include "file_system.h"
#include "printable.h"
#include "state_file.h"

#include <ctime>

namespace sim {

namespace {

std::string Timestamp()
{
    const std::time_t now = std::time(nullptr);
    char text[32] = "";
    // If the local time cannot be had, the text stays empty; SetAside still finds a free name
    // through its numbered suffixes.
    if (const std::tm *local = std::localtime(&now))
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", local);
    return text;
}

void ReportAll(const std::vector<std::string> &lines, const TStateKeeper::TReport &report)
{
    for (const std::string &line : lines)
        report(line);
}

} // namespace

TStateKeeper::TStateKeeper(std::string path, TReport report)
    : path(std::move(path)), report(std::move(report))
{}

std::vector<std::string> TStateKeeper::Load(TMachine &machine)
{
    std::vector<std::string> lines;
    std::string what, error;
    // Nothing kept yet: no folder or lock file is made just for looking.
    if (Inspect(path, what, error) == TPathKind::Absent)
        return lines;
    TFileLock lock;
    if (std::string locking = lock.Acquire(path + ".lock"); !locking.empty()) {
        // Unlocked, the file may be read but not set aside: another program may be writing it.
        NotSaved(locking, lines);
        const TFileText file = ReadRegularFile(path);
        if (file.Outcome == TFileText::TOutcome::Read)
            ApplyState(file.Text, machine);
        return lines;
    }
    std::string blocked;
    // What blocks a write does not matter here, as no state is saved; Change finds it again and
    // reports it.
    ReadKept(machine, lines, blocked);
    return lines;
}

void TStateKeeper::Refresh(TMachine &machine)
{
    ReportAll(Load(machine), report);
}

void TStateKeeper::Change(TMachine &machine, const std::function<void()> &change)
{
    std::vector<std::string> lines;
    TFileLock lock;
    // The folder has to exist before the lock file can be made in it.
    std::string error = CreateParentFolders(path);
    if (error.empty())
        error = lock.Acquire(path + ".lock");
    std::string kept;
    // Brings in what another program kept since this one last looked, so that saving does not undo
    // it.
    if (error.empty())
        kept = ReadKept(machine, lines, error);
    // Runs even after an error: the simulated card goes on working in this process, and only the
    // saving is skipped.
    change();
    if (error.empty()) {
        const std::string state = StateText(machine);
        // An unchanged state is not written again. With nothing kept, `kept` is empty and the
        // state text has at least its header, so the file is written.
        if (state != kept)
            error = SaveState(state, path);
    }
    if (!error.empty())
        NotSaved(error, lines);
    ReportAll(lines, report);
}

bool TStateKeeper::Claim(uint32_t card)
{
    auto lock = std::make_unique<TByteLock>();
    bool heldElsewhere = false;
    std::string error = CreateParentFolders(path);
    // Card 0 takes byte 1 and card 2 takes byte 3, so claims on different cards do not collide.
    if (error.empty())
        error = lock->TryAcquire(path + ".lock", 1 + card, heldElsewhere);
    if (!error.empty()) {
        // Unknown; the card's own rules still hold within this process.
        std::vector<std::string> lines;
        NotSaved(error, lines);
        ReportAll(lines, report);
        return true;
    }
    if (heldElsewhere)
        return false;
    // The lock object lives as long as its entry here; LetGo ends the claim by erasing it.
    claims[card] = std::move(lock);
    return true;
}

void TStateKeeper::LetGo(uint32_t card)
{
    claims.erase(card);
}

std::string TStateKeeper::ReadKept(TMachine &machine, std::vector<std::string> &lines,
                                   std::string &blocked)
{
    std::string what, error;
    const TPathKind kind = Inspect(path, what, error);
    if (kind == TPathKind::Absent)
        return {};
    if (kind == TPathKind::Other) {
        // A directory, FIFO or device is not ours to move or replace.
        blocked = error.empty() ? path + " is " + what + ", not a regular file" : error;
        return {};
    }
    const TFileText file = ReadRegularFile(path);
    // The file can vanish between Inspect and the read; that counts as nothing kept, not as a bad
    // file.
    if (file.Outcome == TFileText::TOutcome::Absent)
        return {};
    const std::string reason =
        file.Outcome == TFileText::TOutcome::Read ? ApplyState(file.Text, machine) : file.Reason;
    if (reason.empty())
        return file.Text;
    // Once the bad file is moved, `blocked` stays empty and Change may save a new one at the path.
    // If the move fails, `blocked` keeps Change from overwriting it.
    if (std::string line = SetAside(reason, blocked); !line.empty())
        lines.push_back(line);
    return {};
}

std::string TStateKeeper::SetAside(const std::string &reason, std::string &blocked)
{
    const std::string stem = path + ".bad-" + Timestamp();
    std::string error;
    // The timestamp counts whole seconds, so a second bad file within one second gets "-2", and so
    // on up to "-100". The rename must not replace, because the name may be taken after Inspect
    // found it free.
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string name = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
        std::string what, inspectError;
        if (Inspect(name, what, inspectError) != TPathKind::Absent)
            continue;
        error = RenameWithoutReplacing(path, name);
        if (error.empty())
            return "state file " + Printable(path) + " (" + reason + ") set aside as " +
                   Printable(name);
    }
    blocked = "state file " + path + " (" + reason + ") cannot be set aside" +
              (error.empty() ? std::string() : ": " + error);
    return {};
}

void TStateKeeper::NotSaved(const std::string &error, std::vector<std::string> &lines)
{
    if (failureReported)
        return;
    // Never reset, so a disk that stays full gives one line, not one for each change.
    failureReported = true;
    lines.push_back("state not saved: " + Printable(error));
}

} // namespace sim
