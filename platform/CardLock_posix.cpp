// The card lock on Linux: an flock on a file every user may open, and the marks in a sticky folder
// open to every user, where each user writes a file of its own and only reads the others'.

#include "CardLockSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::card_lock {

namespace {

using TClock = std::chrono::steady_clock;

// /run/lock is the system's folder for such locks (Debian's /var/lock points there); older
// systems have only /var/lock.
const char *const Folders[] = {"/run/lock", "/var/lock"};
const char *const FileName = "vlm3307q-uart-cards.lock";
const char *const MarksFolderName = "vlm3307q-uart-marks";
const char *const MarksSuffix = ".marks";
// A marks file holds a few lines; more is not one of ours.
constexpr off_t MarksFileLimit = 64 * 1024;
int descriptor = -1;
int marksFolder = -1;
int ownMarks = -1;
// Tests only: runs once between the lock file's open and its flock.
TCardLock::TTestHook beforeLock = nullptr;

std::string LockFolder()
{
    if (!testFolder.empty())
        return testFolder;
    for (const char *folder : Folders) {
        struct stat info;
        if (stat(folder, &info) == 0 && S_ISDIR(info.st_mode))
            return folder;
    }
    return Folders[0];
}

std::string Failure(const std::string &path, int code)
{
    return path + ": " +
           (code == ELOOP ? std::string("it is a symbolic link") : std::strerror(code));
}

// Opens the lock file, making it if missing, readable by every user (whatever the umask), never
// through a link and never anything but a regular file. Read access is all flock needs, which a
// file another user made (mode 0644) gives. Returns -1 and sets `error` when it cannot open it.
int OpenLockFile(const std::string &path, std::string &error)
{
    constexpr int Flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The existing file without O_CREAT first: in a sticky folder open to all, the kernel
        // (fs.protected_regular) refuses an O_CREAT open of a file another user made.
        int file = open(path.c_str(), Flags | O_RDONLY);
        if (file < 0 && errno == ENOENT) {
            file = open(path.c_str(), Flags | O_RDWR | O_CREAT | O_EXCL, 0644);
            if (file < 0 && errno == EEXIST)
                continue; // another program made it in between
            if (file >= 0 && fchmod(file, 0644) != 0) {
                error = Failure(path, errno);
                close(file);
                return -1;
            }
        }
        if (file < 0) {
            error = Failure(path, errno);
            return -1;
        }
        struct stat info;
        if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
            error = path + ": not a regular file";
            close(file);
            return -1;
        }
        return file;
    }
    error = path + ": made and removed again too often";
    return -1;
}

// Waits for the flock on `file` until `deadline`.
TCardLock::TOutcome LockFile(int file, const std::string &path, TClock::time_point deadline,
                             std::string &error)
{
    // flock cannot wait for a limited time; a frame takes milliseconds, so a short poll loses
    // little.
    constexpr std::chrono::milliseconds Poll{2};
    for (;;) {
        if (flock(file, LOCK_EX | LOCK_NB) == 0)
            return TCardLock::TOutcome::Held;
        const int code = errno;
        if (code == EINTR)
            continue;
        const TClock::time_point now = TClock::now();
        if (code != EWOULDBLOCK) {
            error = Failure(path, code);
            return TCardLock::TOutcome::Failed;
        }
        if (now >= deadline)
            return TCardLock::TOutcome::Busy;
        std::this_thread::sleep_for(std::min<TClock::duration>(Poll, deadline - now));
    }
}

// Whether `path` still names the file `file` locked: one removed (and perhaps made anew by
// another program) after it was opened is locked by nobody else's flock.
bool StillNamed(int file, const std::string &path)
{
    struct stat locked;
    struct stat named;
    return fstat(file, &locked) == 0 && lstat(path.c_str(), &named) == 0 &&
           locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

std::string OwnName()
{
    return std::to_string(geteuid()) + MarksSuffix;
}

// The marks' folder, made if missing, for every user to write into and nobody to take another's
// files from (1777). Never through a link; one made by a user with fewer rights is not used.
int OpenMarksFolder(std::string &error)
{
    const std::string path = MarksName();
    constexpr int Flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int folder = open(path.c_str(), Flags);
    if (folder < 0 && errno == ENOENT) {
        if (mkdir(path.c_str(), 01777) != 0 && errno != EEXIST) {
            error = Failure(path, errno);
            return -1;
        }
        folder = open(path.c_str(), Flags);
    }
    if (folder < 0) {
        const int code = errno;
        struct stat info;
        error =
            Failure(path, lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) ? ELOOP : code);
        return -1;
    }
    struct stat info;
    if (fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = path + ": not a folder";
        close(folder);
        return -1;
    }
    // mkdir's mode passes through the umask; the maker sets it whole.
    if ((info.st_mode & 07777) != 01777 && info.st_uid == geteuid())
        fchmod(folder, 01777);
    if (fstat(folder, &info) != 0 || (info.st_mode & 01777) != 01777) {
        error = path + ": not open to every user";
        close(folder);
        return -1;
    }
    return folder;
}

// A file of the marks' folder, only if it is a regular file of `owner`'s; never through a link.
int OpenMarksFile(int folder, const char *name, int flags, uid_t owner)
{
    const int file = openat(folder, name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return -1;
    struct stat info;
    if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != owner ||
        info.st_size > MarksFileLimit) {
        close(file);
        errno = EPERM;
        return -1;
    }
    return file;
}

std::string ReadWhole(int file)
{
    std::string text;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t got = pread(file, buffer, sizeof buffer, at);
        if (got <= 0 || at + got > MarksFileLimit)
            return text;
        text.append(buffer, static_cast<size_t>(got));
        at += got;
    }
}

// The own file, made if missing. Another user may have put something in its name first; it is
// then not written.
int OpenOwnMarks(int folder, std::string &error)
{
    const std::string name = OwnName();
    // Without O_CREAT first, as for the lock file: fs.protected_regular.
    int file = OpenMarksFile(folder, name.c_str(), O_RDWR, geteuid());
    if (file < 0 && errno == ENOENT) {
        file = openat(folder, name.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                      0644);
        if (file >= 0)
            fchmod(file, 0644);
    }
    if (file < 0) {
        const int code = errno;
        error = MarksName() + "/" + name + ": " +
                (code == EPERM || code == ELOOP ? std::string("not a file of this user's own")
                                                : std::strerror(code));
    }
    return file;
}

bool ReadableName(const char *name, uid_t &owner)
{
    const std::string text = name;
    const size_t suffix = text.size() - std::min(text.size(), std::strlen(MarksSuffix));
    if (suffix == 0 || text.compare(suffix, std::string::npos, MarksSuffix) != 0)
        return false;
    const std::string digits = text.substr(0, suffix);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 10)
        return false;
    owner = static_cast<uid_t>(std::stoul(digits));
    return true;
}

} // namespace

TCardLock::TOutcome Take(std::chrono::milliseconds wait, std::string &error)
{
    const std::string path = LockName();
    const TClock::time_point deadline = TClock::now() + wait;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int file = OpenLockFile(path, error);
        if (file < 0)
            return TCardLock::TOutcome::Failed;
        if (TCardLock::TTestHook hook = beforeLock) {
            beforeLock = nullptr;
            hook();
        }
        const TCardLock::TOutcome outcome = LockFile(file, path, deadline, error);
        if (outcome != TCardLock::TOutcome::Held) {
            close(file);
            return outcome;
        }
        if (!StillNamed(file, path)) {
            close(file); // the file at the path now is the lock
            continue;
        }
        descriptor = file;
        return TCardLock::TOutcome::Held;
    }
    error = path + ": made and removed again too often";
    return TCardLock::TOutcome::Failed;
}

void Release()
{
    close(descriptor); // lets the lock go
    descriptor = -1;
}

std::string LockName()
{
    return LockFolder() + "/" + FileName;
}

std::string MarksName()
{
    return LockFolder() + "/" + (testFolder.empty() ? MarksFolderName : "marks");
}

void TestFolderChanged() {}

void SetTestHookBeforeLock(TCardLock::TTestHook hook)
{
    beforeLock = hook;
}

bool ReadMarks(TMarkTexts &texts, std::string &error)
{
    CloseMarks();
    marksFolder = OpenMarksFolder(error);
    if (marksFolder < 0)
        return false;
    ownMarks = OpenOwnMarks(marksFolder, error);
    texts.OwnWritable = ownMarks >= 0;
    if (ownMarks >= 0)
        texts.Own = ReadWhole(ownMarks);
    const int listed = dup(marksFolder);
    DIR *folder = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!folder) {
        if (listed >= 0)
            close(listed);
        return texts.OwnWritable;
    }
    const std::string ownName = OwnName();
    while (const dirent *entry = readdir(folder)) {
        uid_t owner = 0;
        if (entry->d_name == ownName || !ReadableName(entry->d_name, owner))
            continue;
        const int file = OpenMarksFile(marksFolder, entry->d_name, O_RDONLY, owner);
        if (file < 0)
            continue;
        texts.Others.push_back(ReadWhole(file));
        close(file);
    }
    closedir(folder);
    return texts.OwnWritable;
}

bool WriteOwnMarks(const std::string &text, std::string &error)
{
    if (ownMarks < 0)
        return false;
    // One write of a few hundred bytes; the records' end line tells a file a kill cut short.
    if (pwrite(ownMarks, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
        ftruncate(ownMarks, static_cast<off_t>(text.size())) != 0) {
        error = MarksName() + "/" + OwnName() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void CloseMarks()
{
    if (ownMarks >= 0)
        close(ownMarks);
    if (marksFolder >= 0)
        close(marksFolder);
    ownMarks = -1;
    marksFolder = -1;
}

unsigned long ProcessId()
{
    return static_cast<unsigned long>(getpid());
}

} // namespace platform::card_lock
