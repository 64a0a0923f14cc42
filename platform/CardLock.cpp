#include "CardLock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#ifdef _WIN32
#include "Utf16.h"
#include <windows.h>
// sddl.h needs the types windows.h declares.
#include <sddl.h>
#include <shlobj.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

using TClock = std::chrono::steady_clock;

// How many guards of this process hold the lock; only the first takes it from the system.
int depth = 0;

// Set by the tests alone (UseTestFolder); empty in every program.
std::string testFolder;

// The lock was taken after a holder that ended in the middle of a card operation, and nobody has
// been told yet.
bool interruptedNotice = false;
// This process left the mark itself (TOperation::Keep): it stays for the next program, and is
// no news to this one.
bool ownMarkKept = false;

// The mark of a card operation under way: one byte at the start of a file that outlives every
// program (Linux: the lock file; Windows: a file beside the mutex, as a mutex dies with its last
// handle). A program killed in the middle leaves it set.
constexpr char MarkSet = '1';
constexpr char MarkClear = '0';

#ifdef _WIN32

// Global\: a script run as SYSTEM or in another session and a person's window share it.
const wchar_t *const MutexName = L"Global\\VLM3307Q-UART-cards";
HANDLE mutex = nullptr;

// A test's mutex bears its folder's path, its separators made plain characters.
std::wstring CurrentMutexName()
{
    if (testFolder.empty())
        return MutexName;
    std::wstring name = std::wstring(MutexName) + L"-test-" + Widen(testFolder);
    // Past "Global\", whose backslash is the namespace's.
    for (size_t i = 7; i < name.size(); ++i)
        if (name[i] == L'\\' || name[i] == L'/' || name[i] == L':')
            name[i] = L'_';
    return name;
}

// Every local user may wait on the mutex and release it (SYNCHRONIZE, MUTEX_MODIFY_STATE); only
// SYSTEM and the administrators may do more with it.
const wchar_t *const Everyone = L"D:(A;;0x00100001;;;WD)(A;;GA;;;SY)(A;;GA;;;BA)";

HANDLE OpenOrMake(std::string &error)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Everyone, SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        error = TCardLock::Name() + ": " + SystemMessage(GetLastError());
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // Asks for no more than every user is granted, so a mutex another user made opens too.
    HANDLE handle = CreateMutexExW(&attributes, CurrentMutexName().c_str(), 0,
                                   SYNCHRONIZE | MUTEX_MODIFY_STATE);
    const DWORD code = GetLastError();
    LocalFree(descriptor);
    if (!handle)
        error = TCardLock::Name() + ": " + SystemMessage(code);
    return handle;
}

HANDLE markFile = INVALID_HANDLE_VALUE;

// The folder of the mark: one for every user of the PC, which the first program makes for every
// user to write into; never a link or junction someone put in its place.
std::wstring MarkFolder(std::string &error)
{
    if (!testFolder.empty())
        return Widen(testFolder);
    wchar_t common[MAX_PATH] = {};
    const HRESULT found = SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common);
    if (FAILED(found)) {
        error = "ProgramData: " + SystemMessage(static_cast<DWORD>(found));
        return {};
    }
    const std::wstring folder = std::wstring(common) + L"\\VLM-3307Q UART config";
    // SYSTEM and the administrators own it; every user may make and write files in it.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GRGWGX;;;WD)", SDDL_REVISION_1,
            &descriptor, nullptr)) {
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        CreateDirectoryW(folder.c_str(), &attributes);
        LocalFree(descriptor);
    }
    const DWORD kind = GetFileAttributesW(folder.c_str());
    if (kind == INVALID_FILE_ATTRIBUTES || !(kind & FILE_ATTRIBUTE_DIRECTORY) ||
        (kind & FILE_ATTRIBUTE_REPARSE_POINT)) {
        error = Narrow(folder) + ": " +
                (kind == INVALID_FILE_ATTRIBUTES ? SystemMessage(GetLastError())
                                                 : std::string("not a folder of its own"));
        return {};
    }
    return folder;
}

// Opens the mark's file, making it if missing; never through a link, never anything but a file.
HANDLE OpenMark(std::string &error)
{
    const std::wstring folder = MarkFolder(error);
    if (folder.empty())
        return INVALID_HANDLE_VALUE;
    const std::wstring path = folder + L"\\card-operation.mark";
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = Narrow(path) + ": " + SystemMessage(GetLastError());
        return file;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        error = Narrow(path) + ": not a regular file";
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

bool MarkFound()
{
    char byte = 0;
    DWORD read = 0;
    OVERLAPPED start{};
    return ReadFile(markFile, &byte, 1, &read, &start) && read == 1 && byte == MarkSet;
}

void PutMark(char byte)
{
    DWORD written = 0;
    OVERLAPPED start{};
    WriteFile(markFile, &byte, 1, &written, &start);
}

TCardLock::TOutcome Take(std::chrono::milliseconds wait, std::string &error)
{
    if (!mutex)
        mutex = OpenOrMake(error);
    if (!mutex)
        return TCardLock::TOutcome::Failed;
    const auto milliseconds =
        std::clamp<long long>(wait.count(), 0, static_cast<long long>(INFINITE) - 1);
    switch (WaitForSingleObject(mutex, static_cast<DWORD>(milliseconds))) {
    case WAIT_OBJECT_0:
    // A holder that ended without letting the mutex go: whether it was in the middle of a card
    // operation the mark tells, as it does where the mutex died with it.
    case WAIT_ABANDONED:
        markFile = OpenMark(error);
        if (markFile == INVALID_HANDLE_VALUE) {
            ReleaseMutex(mutex);
            return TCardLock::TOutcome::Failed;
        }
        return TCardLock::TOutcome::Held;
    case WAIT_TIMEOUT:
        return TCardLock::TOutcome::Busy;
    default:
        error = TCardLock::Name() + ": " + SystemMessage(GetLastError());
        return TCardLock::TOutcome::Failed;
    }
}

void Release()
{
    CloseHandle(markFile);
    markFile = INVALID_HANDLE_VALUE;
    ReleaseMutex(mutex);
}

#else

// /run/lock is the system's folder for such locks (Debian's /var/lock points there); older
// systems have only /var/lock.
const char *const Folders[] = {"/run/lock", "/var/lock"};
const char *const FileName = "vlm3307q-uart-cards.lock";
int descriptor = -1;
bool markWritable = false;
// Tests only: runs once between the lock file's open and its flock.
TCardLock::TTestHook beforeLock = nullptr;

std::string LockPath()
{
    if (!testFolder.empty())
        return testFolder + "/" + FileName;
    for (const char *folder : Folders) {
        struct stat info;
        if (stat(folder, &info) == 0 && S_ISDIR(info.st_mode))
            return std::string(folder) + "/" + FileName;
    }
    return std::string(Folders[0]) + "/" + FileName;
}

std::string Failure(const std::string &path, int code)
{
    return path + ": " +
           (code == ELOOP ? std::string("it is a symbolic link") : std::strerror(code));
}

// Opens the lock file, making it if missing, readable by every user (whatever the umask), never
// through a link and never anything but a regular file. Read access is all flock needs; the mark
// needs write access, which a file another user made does not give (mode 0644): such a program
// takes the lock without keeping the mark. Returns -1 and sets `error` when it cannot open it.
int OpenLockFile(const std::string &path, bool &writable, std::string &error)
{
    constexpr int Flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The existing file without O_CREAT first: in a sticky folder open to all, the kernel
        // (fs.protected_regular) refuses an O_CREAT open of a file another user made.
        writable = true;
        int file = open(path.c_str(), Flags | O_RDWR);
        if (file < 0 && errno == EACCES) {
            writable = false;
            file = open(path.c_str(), Flags | O_RDONLY);
        }
        if (file < 0 && errno == ENOENT) {
            writable = true;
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

TCardLock::TOutcome Take(std::chrono::milliseconds wait, std::string &error)
{
    const std::string path = LockPath();
    const TClock::time_point deadline = TClock::now() + wait;
    for (int attempt = 0; attempt < 100; ++attempt) {
        bool writable = false;
        const int file = OpenLockFile(path, writable, error);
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
        markWritable = writable;
        return TCardLock::TOutcome::Held;
    }
    error = path + ": made and removed again too often";
    return TCardLock::TOutcome::Failed;
}

bool MarkFound()
{
    char byte = 0;
    return pread(descriptor, &byte, 1, 0) == 1 && byte == MarkSet;
}

void PutMark(char byte)
{
    if (markWritable && pwrite(descriptor, &byte, 1, 0) != 1)
        markWritable = false;
}

void Release()
{
    close(descriptor); // lets the lock go
    descriptor = -1;
}

#endif

} // namespace

TCardLock::TCardLock(std::chrono::milliseconds wait)
{
    if (depth == 0) {
        outcome = Take(std::max(wait, std::chrono::milliseconds(0)), error);
        // Told once: the mark is cleared at once, whatever this program goes on to do.
        if (outcome == TOutcome::Held && !ownMarkKept && MarkFound()) {
            interruptedNotice = true;
            PutMark(MarkClear);
        }
    } else {
        outcome = TOutcome::Held;
    }
    if (outcome == TOutcome::Held)
        ++depth;
}

TCardLock::TOperation::TOperation() : marked(depth > 0)
{
    if (marked)
        PutMark(MarkSet);
}

TCardLock::TOperation::~TOperation()
{
    if (kept)
        ownMarkKept = true;
    else if (marked && !ownMarkKept && depth > 0)
        PutMark(MarkClear);
}

bool TCardLock::TakeInterruptedNotice()
{
    return std::exchange(interruptedNotice, false);
}

void TCardLock::SetTestHookBeforeLock(TTestHook hook)
{
#ifdef _WIN32
    (void)hook;
#else
    beforeLock = hook;
#endif
}

TCardLock::~TCardLock()
{
    if (outcome == TOutcome::Held && --depth == 0)
        Release();
}

std::string TCardLock::Name()
{
#ifdef _WIN32
    return Narrow(CurrentMutexName());
#else
    return LockPath();
#endif
}

void TCardLock::UseTestFolder(const std::string &folder)
{
    testFolder = folder;
#ifdef _WIN32
    // A mutex of another name from now on.
    if (mutex && depth == 0) {
        CloseHandle(mutex);
        mutex = nullptr;
    }
#endif
}

} // namespace platform
