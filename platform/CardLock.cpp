// What the lock and its marks do alike on every system: the nesting, the marks' records and what
// each program is told of them. The system's part is in CardLock_posix.cpp or CardLock_win32.cpp.

#include "CardLock.h"

#include "CardLockSystem.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <utility>

namespace platform {

namespace card_lock {
std::string testFolder;
}

namespace {

using namespace card_lock;

// How many guards of this process hold the lock; only the first takes it from the system.
int depth = 0;

// The marks' files hold lines of records, after a first line that names the format and before a
// last line ".", so that a file cut short by a kill in the middle of its writing is never
// misread:
//   M <generation> <process> <work> <index> <serial>   an operation under way
//   C <generation> <index> <serial>                    every mark of the card made before it goes
// A generation is taken under the lock, one above every generation in any file, so a clear is
// newer than every mark it clears. A user who may not write another user's file clears that
// user's marks by a clear in a file of its own.
const char *const FormatLine = "vlm3307q-uart-marks 1";

struct TRecord
{
    char Kind = 'M';
    uint64_t Generation = 0;
    unsigned long Process = 0;
    TCardLock::TWork Work = TCardLock::TWork::Read;
    TCardLock::TCard Card;
};

bool SameCard(const TCardLock::TCard &a, const TCardLock::TCard &b)
{
    if (!a.Serial.empty() || !b.Serial.empty())
        return a.Serial == b.Serial;
    return a.Index == b.Index;
}

bool KnownWork(char letter)
{
    for (TCardLock::TWork work :
         {TCardLock::TWork::Read, TCardLock::TWork::Write, TCardLock::TWork::EepromReload,
          TCardLock::TWork::EepromStore, TCardLock::TWork::Restart})
        if (static_cast<char>(work) == letter)
            return true;
    return false;
}

// A serial is a line's last field and stays on its line.
std::string PlainSerial(std::string serial)
{
    for (char &c : serial)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            c = '?';
    return serial;
}

// The next space-separated field of `line` from `at` on, as a decimal number no greater than
// `most`; false where there is none.
bool NumberField(const std::string &line, size_t &at, uint64_t most, uint64_t &value)
{
    const size_t end = std::min(line.find(' ', at), line.size());
    if (end == at || end - at > 20)
        return false;
    value = 0;
    for (size_t i = at; i < end; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(line[i] - '0');
        if (value > (most - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    at = end + 1;
    return true;
}

// One record line: "M generation process work index serial" or "C generation index serial".
bool ParseRecord(const std::string &line, TRecord &record)
{
    if (line.size() < 2 || (line[0] != 'M' && line[0] != 'C') || line[1] != ' ')
        return false;
    record.Kind = line[0];
    size_t at = 2;
    uint64_t number = 0;
    if (!NumberField(line, at, UINT64_MAX, record.Generation) || record.Generation == 0)
        return false;
    if (record.Kind == 'M') {
        if (!NumberField(line, at, ULONG_MAX, number))
            return false;
        record.Process = static_cast<unsigned long>(number);
        if (at + 2 > line.size() || line[at + 1] != ' ' || !KnownWork(line[at]))
            return false;
        record.Work = static_cast<TCardLock::TWork>(line[at]);
        at += 2;
    }
    // The serial is the rest of the line, and may be empty; the index's space comes before it.
    if (line.find(' ', at) == std::string::npos || !NumberField(line, at, UINT32_MAX, number))
        return false;
    record.Card.Index = static_cast<uint32_t>(number);
    record.Card.Serial = line.substr(at);
    return true;
}

// Every whole record of a file, up to its end line or, in a file a kill cut short, to its last
// whole line; nothing from a file of another format.
std::vector<TRecord> Parse(const std::string &text)
{
    std::vector<TRecord> records;
    bool first = true;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const std::string line = text.substr(start, end - start);
        if (first) {
            if (line != FormatLine)
                return {};
            first = false;
            continue;
        }
        if (line == ".")
            return records;
        TRecord record;
        if (ParseRecord(line, record))
            records.push_back(record);
    }
    return records;
}

std::string Format(const std::vector<TRecord> &records)
{
    std::string text = std::string(FormatLine) + "\n";
    for (const TRecord &record : records) {
        text += std::string(1, record.Kind) + " " + std::to_string(record.Generation);
        if (record.Kind == 'M')
            text += " " + std::to_string(record.Process) + " " +
                    std::string(1, static_cast<char>(record.Work));
        text +=
            " " + std::to_string(record.Card.Index) + " " + PlainSerial(record.Card.Serial) + "\n";
    }
    return text + ".\n";
}

// Read while the lock is held: the own file's records, which this process may rewrite, and those
// of the files it may only read.
std::vector<TRecord> own;
std::vector<TRecord> others;
bool ownWritable = false;

// For the whole run: the marks told or made by this process, by generation and process; those
// found and not yet told; why marks cannot be kept here, once.
std::set<std::pair<uint64_t, unsigned long>> known;
std::vector<TCardLock::TMark> found;
std::string markFailure;
bool markFailureNoted = false;

void NoteFailure(const std::string &why)
{
    if (!markFailureNoted) {
        markFailureNoted = true;
        markFailure = why;
    }
}

template <typename TVisit> void EachRecord(TVisit visit)
{
    for (const TRecord &record : own)
        visit(record);
    for (const TRecord &record : others)
        visit(record);
}

uint64_t NextGeneration()
{
    uint64_t newest = 0;
    EachRecord([&newest](const TRecord &record) { newest = std::max(newest, record.Generation); });
    return newest + 1;
}

// A mark no newer clear of its card has cleared.
bool Live(const TRecord &mark)
{
    bool cleared = false;
    EachRecord([&](const TRecord &record) {
        if (record.Kind == 'C' && record.Generation > mark.Generation &&
            SameCard(record.Card, mark.Card))
            cleared = true;
    });
    return !cleared;
}

// Drops from the own file what no longer tells anything: its cleared marks, and its clears with
// no older mark of their card left in any file (a mark made later is newer than the clear).
void Compact()
{
    own.erase(
        std::remove_if(own.begin(), own.end(),
                       [](const TRecord &record) { return record.Kind == 'M' && !Live(record); }),
        own.end());
    const std::vector<TRecord> before = own;
    own.erase(std::remove_if(own.begin(), own.end(),
                             [&before](const TRecord &clear) {
                                 if (clear.Kind != 'C')
                                     return false;
                                 for (const TRecord &newer : before)
                                     if (newer.Kind == 'C' && newer.Generation > clear.Generation &&
                                         SameCard(newer.Card, clear.Card))
                                         return true;
                                 bool needed = false;
                                 for (const TRecord &mark : others)
                                     if (mark.Kind == 'M' && mark.Generation < clear.Generation &&
                                         SameCard(mark.Card, clear.Card))
                                         needed = true;
                                 return !needed;
                             }),
              own.end());
}

void Save()
{
    if (!ownWritable)
        return;
    Compact();
    std::string why;
    if (!WriteOwnMarks(Format(own), why)) {
        ownWritable = false;
        NoteFailure(why);
    }
}

// Just after the lock was taken: the marks as the files hold them now, and those not yet told.
void LoadMarks()
{
    TMarkTexts texts;
    std::string why;
    ownWritable = ReadMarks(texts, why) && texts.OwnWritable;
    if (!ownWritable)
        NoteFailure(why);
    own = ownWritable ? Parse(texts.Own) : std::vector<TRecord>{};
    others.clear();
    for (const std::string &text : texts.Others)
        for (const TRecord &record : Parse(text))
            others.push_back(record);
    EachRecord([](const TRecord &record) {
        if (record.Kind == 'M' && Live(record) &&
            known.insert({record.Generation, record.Process}).second)
            found.push_back({record.Card, record.Work});
    });
}

} // namespace

TCardLock::TCardLock(std::chrono::milliseconds wait)
{
    if (depth == 0) {
        outcome = Take(std::max(wait, std::chrono::milliseconds(0)), error);
        if (outcome == TOutcome::Held)
            LoadMarks();
    } else {
        outcome = TOutcome::Held;
    }
    if (outcome == TOutcome::Held)
        ++depth;
}

TCardLock::~TCardLock()
{
    if (outcome == TOutcome::Held && --depth == 0) {
        CloseMarks();
        own.clear();
        others.clear();
        Release();
    }
}

TCardLock::TOperation::TOperation(const TCard &card, TWork work) : card(card)
{
    if (depth == 0 || !ownWritable)
        return;
    generation = NextGeneration();
    known.insert({generation, ProcessId()});
    own.push_back({'M', generation, ProcessId(), work, card});
    Save();
}

void TCardLock::TOperation::Complete(bool setsRouting)
{
    if (depth == 0 || !ownWritable)
        return;
    const uint64_t made = std::exchange(generation, 0);
    own.erase(std::remove_if(own.begin(), own.end(),
                             [&](const TRecord &record) {
                                 return record.Kind == 'M' &&
                                        (record.Generation == made ||
                                         (setsRouting && SameCard(record.Card, card)));
                             }),
              own.end());
    if (setsRouting) {
        bool elsewhere = false;
        for (const TRecord &record : others)
            if (record.Kind == 'M' && SameCard(record.Card, card) && Live(record))
                elsewhere = true;
        if (elsewhere)
            own.push_back({'C', NextGeneration(), 0, TWork::Read, card});
    }
    Save();
}

std::vector<TCardLock::TMark> TCardLock::TakeInterruptedNotice()
{
    return std::exchange(found, {});
}

std::vector<TCardLock::TMark> TCardLock::LiveMarks()
{
    std::vector<TMark> marks;
    if (depth > 0)
        EachRecord([&marks](const TRecord &record) {
            if (record.Kind == 'M' && Live(record))
                marks.push_back({record.Card, record.Work});
        });
    return marks;
}

std::string TCardLock::TakeMarkFailureNotice()
{
    return std::exchange(markFailure, {});
}

std::string TCardLock::Name()
{
    return LockName();
}

std::string TCardLock::MarksName()
{
    return card_lock::MarksName();
}

void TCardLock::UseTestFolder(const std::string &folder)
{
    testFolder = folder;
    if (depth == 0)
        TestFolderChanged();
}

void TCardLock::SetTestHookBeforeLock(TTestHook hook)
{
    card_lock::SetTestHookBeforeLock(hook);
}

} // namespace platform
