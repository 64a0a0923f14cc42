#include "file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

namespace {

std::string Reason(int code)
{
    return std::strerror(code);
}

// What a file that is not a regular one is, for the messages.
std::string KindName(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

std::string NotRegular(mode_t mode)
{
    return KindName(mode) + ", not a regular file";
}

std::string TooLarge()
{
    return "larger than " + std::to_string(FileSizeLimit / 1024 / 1024) + " MiB";
}

class TDescriptor
{
public:
    explicit TDescriptor(int descriptor) : descriptor(descriptor) {}
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;
    ~TDescriptor()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    int Get() const { return descriptor; }

private:
    int descriptor;
};

} // namespace

TFileText ReadRegularFile(const std::string &path)
{
    // Looked at before opening, as opening some devices already does something.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        const int code = errno;
        TFileText result = Refused(Reason(code));
        if (code == ENOENT)
            result.Outcome = TFileText::TOutcome::Absent;
        return result;
    }
    if (!S_ISREG(info.st_mode))
        return Refused(NotRegular(info.st_mode));

    // Looked at again once open, in case something else took the name in between.
    const TDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0)
        return Refused(Reason(errno));
    if (fstat(file.Get(), &info) != 0)
        return Refused(Reason(errno));
    if (!S_ISREG(info.st_mode))
        return Refused(NotRegular(info.st_mode));
    if (static_cast<unsigned long long>(info.st_size) > FileSizeLimit)
        return Refused(TooLarge());

    TFileText result;
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(file.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return Refused(Reason(errno));
        if (count == 0)
            break;
        result.Text.append(buffer, static_cast<size_t>(count));
        if (result.Text.size() > FileSizeLimit) // it grew while being read
            return Refused(TooLarge());
    }
    result.Outcome = TFileText::TOutcome::Read;
    return result;
}

TPathKind Inspect(const std::string &path, std::string &what, std::string &error)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return TPathKind::Absent;
        error = "cannot look at " + path + ": " + Reason(errno);
        return TPathKind::Other;
    }
    if (S_ISREG(info.st_mode))
        return TPathKind::File;
    if (S_ISLNK(info.st_mode))
        return TPathKind::Link;
    what = KindName(info.st_mode);
    return TPathKind::Other;
}

namespace {

// The one way to a lock file: made if missing, never through a link, so a link left there cannot
// make the lock create a file elsewhere; without blocking, so a FIFO left there cannot hang the
// program; and only a regular file. Returns the descriptor, or -1 with `error` set.
int OpenLockFile(const std::string &path, std::string &error)
{
    const int descriptor =
        open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        error = "cannot lock " + path + ": " + Reason(errno);
        return -1;
    }
    struct stat info;
    if (fstat(descriptor, &info) != 0)
        error = "cannot lock " + path + ": " + Reason(errno);
    else if (!S_ISREG(info.st_mode))
        error = "cannot lock " + path + ": " + NotRegular(info.st_mode);
    else
        return descriptor;
    close(descriptor);
    return -1;
}

} // namespace

TFileLock::~TFileLock()
{
    if (descriptor >= 0)
        close(descriptor); // releases the lock
}

std::string TFileLock::Acquire(const std::string &path)
{
    std::string error;
    descriptor = OpenLockFile(path, error);
    if (descriptor < 0)
        return error;
    while (flock(descriptor, LOCK_EX) != 0) {
        if (errno != EINTR)
            return "cannot lock " + path + ": " + Reason(errno);
    }
    return {};
}

TByteLock::~TByteLock()
{
    if (descriptor >= 0)
        close(descriptor); // releases the lock
}

std::string TByteLock::TryAcquire(const std::string &path, uint32_t byte, bool &heldElsewhere)
{
    heldElsewhere = false;
    std::string error;
    descriptor = OpenLockFile(path, error);
    if (descriptor < 0)
        return error;
    // A lock of the open file itself, not of the process: closing TFileLock's descriptor of the
    // same file would let a process's record lock go.
    struct flock range
    {
    };
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(byte);
    range.l_len = 1;
    if (fcntl(descriptor, F_OFD_SETLK, &range) == 0)
        return {};
    if (errno == EAGAIN || errno == EACCES) {
        heldElsewhere = true;
        return {};
    }
    return "cannot lock " + path + ": " + Reason(errno);
}

std::string WriteNewFile(const std::string &prefix, const std::string &text, std::string &created)
{
    std::string name = prefix + "XXXXXX";
    const TDescriptor file(mkstemp(name.data()));
    if (file.Get() < 0)
        return "cannot create a file " + prefix + "XXXXXX: " + Reason(errno);
    created = name;
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(file.Get(), text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int code = errno;
            unlink(name.c_str());
            return "cannot write " + name + ": " + Reason(code);
        }
        written += static_cast<size_t>(count);
    }
    if (fsync(file.Get()) != 0) {
        const int code = errno;
        unlink(name.c_str());
        return "cannot write " + name + ": " + Reason(code);
    }
    return {};
}

std::string RenameReplacing(const std::string &from, const std::string &to)
{
    if (rename(from.c_str(), to.c_str()) != 0)
        return "cannot replace " + to + ": " + Reason(errno);
    return {};
}

std::string RenameWithoutReplacing(const std::string &from, const std::string &to)
{
    // A second name first, the old one dropped after: link() fails rather than replace anything
    // at `to`, and moves a link itself instead of what it points to.
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
        unlink(from.c_str());
        return {};
    }
    const int code = errno;
    // Where the file system has no hard links, a plain rename, once nothing is at `to`.
    struct stat info;
    const bool noLinks = code == EPERM || code == EOPNOTSUPP || code == ENOSYS;
    if (noLinks && lstat(to.c_str(), &info) != 0 && errno == ENOENT &&
        rename(from.c_str(), to.c_str()) == 0)
        return {};
    return "cannot rename " + from + " to " + to + ": " + Reason(code);
}

void RemoveFile(const std::string &path)
{
    unlink(path.c_str());
}

TAppendFile::~TAppendFile()
{
    if (descriptor >= 0)
        close(descriptor);
}

std::string TAppendFile::Open(const std::string &path)
{
    // Never through a link; without blocking, so a FIFO left there cannot hang the program.
    const int file = open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (file < 0)
        return "cannot append to " + path + ": " +
               (errno == ELOOP ? std::string("it is a symbolic link") : Reason(errno));
    struct stat info;
    std::string refusal;
    if (fstat(file, &info) != 0)
        refusal = Reason(errno);
    else if (!S_ISREG(info.st_mode))
        refusal = NotRegular(info.st_mode);
    if (!refusal.empty()) {
        close(file);
        return "cannot append to " + path + ": " + refusal;
    }
    descriptor = file;
    return {};
}

void TAppendFile::Append(const std::string &text)
{
    if (descriptor < 0)
        return;
    while (flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
    size_t written = 0;
    while (descriptor >= 0 && written < text.size()) {
        const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return;
        written += static_cast<size_t>(count);
    }
    flock(descriptor, LOCK_UN);
}

unsigned long ProcessId()
{
    return static_cast<unsigned long>(getpid());
}

std::string WallClock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06ld", static_cast<long long>(now.tv_sec),
                  static_cast<long>(now.tv_nsec / 1000));
    return text;
}

} // namespace sim
