/*
 * Carries out the file operations through Win32, widening UTF-8 paths for each call and turning
 * error codes into text with SystemMessage. Reading and inspecting look at the attributes of the
 * name first and then at the type of the opened handle. Both lock classes open their file through
 * OpenLockFile and lock a single byte of it. Their handle, like that of TAppendFile, stays null
 * until the whole setup has succeeded, so destructors and Append take null as nothing to do.
 */
#include "file_system.h"

#include "Utf16.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

// The second code means that a folder on the way is missing; nothing stands at the path then
// either.
bool NotFound(DWORD code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// Expects a type already known not to be a disk; an unknown type comes out as "a device" too.
std::string TypeName(DWORD type)
{
    return type == FILE_TYPE_PIPE ? "a pipe" : "a device";
}

std::string NotRegular(const std::string &kind)
{
    return kind + ", not a regular file";
}

std::string TooLarge()
{
    return "larger than " + std::to_string(FileSizeLimit / 1024 / 1024) + " MiB";
}

// Closes its handle on every early return of ReadRegularFile and Inspect. "None" is
// INVALID_HANDLE_VALUE here, as CreateFileW reports it, not the null of the lock classes.
class THandle
{
public:
    explicit THandle(HANDLE handle) : handle(handle) {}
    THandle(const THandle &) = delete;
    THandle &operator=(const THandle &) = delete;
    ~THandle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    HANDLE Get() const { return handle; }

private:
    HANDLE handle;
};

} // namespace

TFileText ReadRegularFile(const std::string &path)
{
    // For a link these are its own attributes; the open further down follows it to its target.
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Taken at once, before another system call can overwrite it.
        const DWORD code = GetLastError();
        TFileText result = Refused(SystemMessage(code));
        if (NotFound(code))
            result.Outcome = TFileText::TOutcome::Absent;
        return result;
    }
    // CreateFileW without backup semantics would refuse a folder too, but only with "access
    // denied" as the reason.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Refused(NotRegular("a directory"));

    // A pipe without a server fails at once here instead of waiting for one.
    const THandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
        return Refused(SystemMessage(GetLastError()));
    // Attributes do not rule out a device or pipe, so the opened handle decides, before its size
    // is asked for.
    const DWORD type = GetFileType(file.Get());
    if (type != FILE_TYPE_DISK)
        return Refused(NotRegular(TypeName(type)));
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Get(), &size))
        return Refused(SystemMessage(GetLastError()));
    // Exactly 1048576 bytes still pass; 1048577 are refused.
    if (static_cast<unsigned long long>(size.QuadPart) > FileSizeLimit)
        return Refused(TooLarge());

    TFileText result;
    char buffer[65536];
    for (;;) {
        DWORD count = 0;
        if (!ReadFile(file.Get(), buffer, sizeof buffer, &count, nullptr))
            return Refused(SystemMessage(GetLastError()));
        // A successful read of no bytes is the end of the file.
        if (count == 0)
            break;
        result.Text.append(buffer, count);
        if (result.Text.size() > FileSizeLimit) // it grew while being read
            return Refused(TooLarge());
    }
    // Set last, as a fresh result says Absent.
    result.Outcome = TFileText::TOutcome::Read;
    return result;
}

// A failed lookup returns Other as well, with `error` set and `what` untouched, so a caller tells
// the two apart by `error`.
TPathKind Inspect(const std::string &path, std::string &what, std::string &error)
{
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (NotFound(code))
            return TPathKind::Absent;
        error = "cannot look at " + path + ": " + SystemMessage(code);
        return TPathKind::Other;
    }
    // Tested before the directory attribute, because a link to a folder carries both and must come
    // out as Link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return TPathKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        what = "a directory";
        return TPathKind::Other;
    }
    // Device names (NUL, COM1...) answer with attributes too.
    const THandle file(CreateFileW(Widen(path).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // If the open fails, the attributes alone decide and the path counts as File.
    if (file.Get() != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(file.Get());
        if (type != FILE_TYPE_DISK) {
            what = TypeName(type);
            return TPathKind::Other;
        }
    }
    return TPathKind::File;
}

TFileLock::~TFileLock()
{
    // Unlocks the byte Acquire locked before closing, as the system may release a closed handle's
    // locks only some time later.
    if (handle) {
        OVERLAPPED whole{};
        UnlockFileEx(handle, 0, 1, 0, &whole);
        CloseHandle(handle);
    }
}

namespace {

// The one way to a lock file: made if missing; the link itself if one is there, so nothing is
// created where it points; and only a file on a disk. Returns the handle, or
// INVALID_HANDLE_VALUE with `error` set.
HANDLE OpenLockFile(const std::string &path, std::string &error)
{
    // Shared fully, so that competing processes get past the open and meet at the byte lock
    // instead. OPEN_ALWAYS keeps what an existing file holds.
    HANDLE file =
        CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot lock " + path + ": " + SystemMessage(GetLastError());
        return file;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        error = "cannot lock " + path + ": " + NotRegular(TypeName(GetFileType(file)));
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

} // namespace

std::string TFileLock::Acquire(const std::string &path)
{
    std::string error;
    HANDLE file = OpenLockFile(path, error);
    if (file == INVALID_HANDLE_VALUE)
        return error;
    OVERLAPPED whole{};
    // Locks byte 0 alone, which leaves the bytes from 1 on to TByteLock. Without
    // LOCKFILE_FAIL_IMMEDIATELY the call waits for the holder.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        return "cannot lock " + path + ": " + SystemMessage(code);
    }
    // Kept only once locked, so the destructor never unlocks a byte this object does not hold.
    handle = file;
    return {};
}

TByteLock::~TByteLock()
{
    if (handle)
        CloseHandle(handle); // releases the lock
}

// An empty result means the byte is held only if `heldElsewhere` is false; callers must look at
// both.
std::string TByteLock::TryAcquire(const std::string &path, uint32_t byte, bool &heldElsewhere)
{
    heldElsewhere = false;
    std::string error;
    HANDLE file = OpenLockFile(path, error);
    if (file == INVALID_HANDLE_VALUE)
        return error;
    OVERLAPPED at{};
    // Byte 3 locks offset 3 alone. It may lie past the end of the file, which need not hold any
    // data.
    at.Offset = byte;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
            heldElsewhere = true;
            return {};
        }
        return "cannot lock " + path + ": " + SystemMessage(code);
    }
    handle = file;
    return {};
}

std::string WriteNewFile(const std::string &prefix, const std::string &text, std::string &created)
{
    // Tells apart names made within one tick: process 42 at tick 1000 tries "42-1000-1", then
    // "42-1000-2" after the prefix.
    static unsigned counter = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string name;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        // The tick count only makes names unlikely to meet; CREATE_NEW decides, so its wrap
        // after 49 days does no harm.
        name = prefix + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(GetTickCount()) + "-" + std::to_string(++counter);
        // CREATE_NEW fails on any existing name, a link included.
        file = CreateFileW(Widen(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a taken name is worth another attempt; a missing folder, say, would fail the same
        // way each time.
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE)
        return "cannot create a file " + prefix + "...: " + SystemMessage(GetLastError());
    created = name;
    DWORD failure = ERROR_SUCCESS;
    for (size_t written = 0; written < text.size() && failure == ERROR_SUCCESS;) {
        DWORD count = 0;
        // WriteFile counts in a DWORD, so a longer text goes out in pieces of at most 1 MiB: 2.5
        // MiB take three writes if each is complete.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - written, 1 << 20));
        if (WriteFile(file, text.data() + written, chunk, &count, nullptr))
            written += count;
        else
            failure = GetLastError();
    }
    if (failure == ERROR_SUCCESS && !FlushFileBuffers(file))
        failure = GetLastError();
    // Must come before the deletion below: the file was opened without sharing, so it cannot be
    // deleted while this handle is open.
    CloseHandle(file);
    if (failure != ERROR_SUCCESS) {
        DeleteFileW(Widen(name).c_str());
        return "cannot write " + name + ": " + SystemMessage(failure);
    }
    return {};
}

std::string RenameReplacing(const std::string &from, const std::string &to)
{
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy,
    // which could be seen half done.
    if (!MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return "cannot replace " + to + ": " + SystemMessage(GetLastError());
    return {};
}

std::string RenameWithoutReplacing(const std::string &from, const std::string &to)
{
    // Leaving out MOVEFILE_REPLACE_EXISTING makes the move itself fail on a taken name, so no
    // separate check can be overtaken by another process.
    if (!MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return "cannot rename " + from + " to " + to + ": " + SystemMessage(GetLastError());
    return {};
}

void RemoveFile(const std::string &path)
{
    // The result is dropped, so a file that is already gone is no error.
    DeleteFileW(Widen(path).c_str());
}

TAppendFile::~TAppendFile()
{
    if (handle)
        CloseHandle(handle);
}

std::string TAppendFile::Open(const std::string &path)
{
    // The link itself if one is there, so that it can be refused rather than written through.
    // Appending only; reading too, which the lock around each line needs.
    const HANDLE file =
        CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "cannot append to " + path + ": " + SystemMessage(GetLastError());
    std::string refusal;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(file) != FILE_TYPE_DISK)
        refusal = NotRegular(TypeName(GetFileType(file)));
    else if (!GetFileInformationByHandle(file, &information))
        refusal = SystemMessage(GetLastError());
    else if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        refusal = "it is a link";
    else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        refusal = NotRegular("a directory");
    if (!refusal.empty()) {
        CloseHandle(file);
        return "cannot append to " + path + ": " + refusal;
    }
    // A refused file never gets here, which leaves Append without effect.
    handle = file;
    return {};
}

// Far beyond any line: a lock on Windows keeps other handles from the bytes it covers, and
// readers of the trace must not be kept from its lines.
constexpr DWORD LineLockHigh = 0x40000000;

void TAppendFile::Append(const std::string &text)
{
    if (!handle)
        return;
    OVERLAPPED at{};
    // As the high half of the offset this puts the locked byte at 2^62. Processes exclude each
    // other only while they all lock this same byte.
    at.OffsetHigh = LineLockHigh;
    const bool locked = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
    DWORD count = 0;
    // Goes to the end of the file wherever that now is, since the handle has append access without
    // general write access. It is written even if the lock failed.
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &count, nullptr);
    if (locked)
        UnlockFileEx(handle, 0, 1, 0, &at);
}

unsigned long ProcessId()
{
    return GetCurrentProcessId();
}

std::string WallClock()
{
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    // 100 ns units since 1601.
    const unsigned long long ticks =
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // Moves the origin from 1601 to 1970.
    const unsigned long long unixTicks = ticks - 116444736000000000ull;
    char text[32];
    // 17658000001234567 units give "1765800000.123456": the last digit, below a microsecond, is
    // cut off, and the fraction is padded to six digits.
    std::snprintf(text, sizeof text, "%llu.%06llu", unixTicks / 10000000ull,
                  unixTicks % 10000000ull / 10);
    return text;
}

} // namespace sim
