#pragma once

// The few file operations the simulated library needs, made safe against whatever a user leaves
// at a path: nothing is written through an existing name, nothing that is not a regular file is
// read, and every failure carries the system's own reason. Paths are UTF-8 on every platform.
// One implementation per platform: file_system_posix.cpp, file_system_win32.cpp.

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

// A scenario is a few kilobytes, and even the state of the most cards a scenario may hold is
// some twenty kilobytes; a file much larger is not one of them.
constexpr size_t FileSizeLimit = 1024 * 1024;

struct TFileText
{
    enum class TOutcome
    {
        Read,
        Absent,
        Refused,
    };
    TOutcome Outcome = TOutcome::Absent;
    std::string Text;
    std::string Reason; // why it was refused
};

// A file that was not read, and why.
TFileText Refused(std::string reason);

// Reads a regular file of at most FileSizeLimit bytes, following a link. Opens without blocking,
// so a FIFO or a device is refused at once instead of read.
TFileText ReadRegularFile(const std::string &path);

// What stands at a path itself (a link is not followed).
enum class TPathKind
{
    Absent,
    File,
    Link,
    Other, // a directory, FIFO, device or socket
};

// `what` names an Other kind ("a directory", ...); `error` is set if the path cannot be looked at.
TPathKind Inspect(const std::string &path, std::string &what, std::string &error);

// Creates the folders above `path`. Returns an error or "".
std::string CreateParentFolders(const std::string &path);

// An exclusive advisory lock on a lock file, held while the object lives.
class TFileLock
{
public:
    TFileLock() = default;
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;
    ~TFileLock();

    // Creates the lock file if needed (never through a link) and waits for the lock. Returns an
    // error or "".
    std::string Acquire(const std::string &path);

private:
#ifdef _WIN32
    void *handle = nullptr;
#else
    int descriptor = -1;
#endif
};

// One byte of a lock file, locked without waiting and held while the object lives or until the
// process ends, whichever comes first. Apart from TFileLock's lock, which a byte from 1 on never
// meets.
class TByteLock
{
public:
    TByteLock() = default;
    TByteLock(const TByteLock &) = delete;
    TByteLock &operator=(const TByteLock &) = delete;
    ~TByteLock();

    // Creates the lock file if needed (never through a link). Sets `heldElsewhere` when another
    // process holds the byte. Returns an error or "".
    std::string TryAcquire(const std::string &path, uint32_t byte, bool &heldElsewhere);

private:
#ifdef _WIN32
    void *handle = nullptr;
#else
    int descriptor = -1;
#endif
};

// Writes `text` to a new file whose name starts with `prefix`, created exclusively so that no
// existing file or link is ever written through, and flushed to the disk. Sets `created` to its
// name. Returns an error or "".
std::string WriteNewFile(const std::string &prefix, const std::string &text, std::string &created);

// Renames `from` to `to`, replacing a file or a link at `to` (never writing through the link).
// Returns an error or "".
std::string RenameReplacing(const std::string &from, const std::string &to);

// Renames `from` to `to`, failing if anything is at `to`. Returns an error or "".
std::string RenameWithoutReplacing(const std::string &from, const std::string &to);

void RemoveFile(const std::string &path);

// A file that lines are appended to, created if absent; never written through a link, never
// anything but a regular file. Another process may append to the same file between two lines,
// never inside one.
class TAppendFile
{
public:
    TAppendFile() = default;
    TAppendFile(const TAppendFile &) = delete;
    TAppendFile &operator=(const TAppendFile &) = delete;
    ~TAppendFile();

    // Returns an error or "".
    std::string Open(const std::string &path);
    // Writes `text` under a lock on the file, so that lines of processes appending at once stay
    // whole (under Wine an append alone is not atomic).
    void Append(const std::string &text);

private:
#ifdef _WIN32
    void *handle = nullptr;
#else
    int descriptor = -1;
#endif
};

// This process's id, as the system numbers processes.
unsigned long ProcessId();

// Seconds since 1970 with microseconds, from the one clock every process reads.
std::string WallClock();

// Whether a path from the environment is absolute on this platform.
bool IsAbsolutePath(const std::string &path);

} // namespace sim
