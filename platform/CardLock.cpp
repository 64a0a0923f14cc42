#include "CardLock.h"

#include "Console.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#ifdef _WIN32
#include "Utf16.h"
#include <windows.h>
// sddl.h needs the types windows.h declares.
#include <sddl.h>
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

// The holder ended without letting the lock go, perhaps in the middle of a card operation: the
// lock is this program's now, and whoever looks is told.
void NoteAbandoned()
{
    const wchar_t *const note = L"VLM-3307Q: zámek karet převzat po programu, který skončil, aniž "
                                L"ho uvolnil (jeho práce s kartou mohla zůstat nedokončena)\n";
    OutputDebugStringW(note);
    // As the command line writes its own messages, so that a pipe reads it in its code page.
    Write(TStream::Errors, Narrow(note));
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
        return TCardLock::TOutcome::Held;
    case WAIT_ABANDONED:
        NoteAbandoned();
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
    ReleaseMutex(mutex);
}

#else

// /run/lock is the system's folder for such locks (Debian's /var/lock points there); older
// systems have only /var/lock.
const char *const Folders[] = {"/run/lock", "/var/lock"};
const char *const FileName = "vlm3307q-uart-cards.lock";
int descriptor = -1;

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

// Opens the lock file, making it if missing, for every user (whatever the umask), never through a
// link and never anything but a regular file. Read access is all flock needs. Returns -1 and sets
// `error` when it cannot.
int OpenLockFile(const std::string &path, std::string &error)
{
    constexpr int Flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The existing file without O_CREAT first: in a sticky folder open to all, the kernel
        // (fs.protected_regular) refuses an O_CREAT open of a file another user made.
        int file = open(path.c_str(), Flags);
        if (file < 0 && errno == ENOENT) {
            file = open(path.c_str(), Flags | O_CREAT | O_EXCL, 0666);
            if (file < 0 && errno == EEXIST)
                continue; // another program made it in between
            if (file >= 0 && fchmod(file, 0666) != 0) {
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

TCardLock::TOutcome Take(std::chrono::milliseconds wait, std::string &error)
{
    const std::string path = LockPath();
    const int file = OpenLockFile(path, error);
    if (file < 0)
        return TCardLock::TOutcome::Failed;
    // flock cannot wait for a limited time; a frame takes milliseconds, so a short poll loses
    // little.
    constexpr std::chrono::milliseconds Poll{2};
    const TClock::time_point deadline = TClock::now() + wait;
    for (;;) {
        if (flock(file, LOCK_EX | LOCK_NB) == 0) {
            descriptor = file;
            return TCardLock::TOutcome::Held;
        }
        const int code = errno;
        if (code == EINTR)
            continue;
        const TClock::time_point now = TClock::now();
        if (code != EWOULDBLOCK || now >= deadline) {
            close(file);
            if (code != EWOULDBLOCK) {
                error = Failure(path, code);
                return TCardLock::TOutcome::Failed;
            }
            return TCardLock::TOutcome::Busy;
        }
        std::this_thread::sleep_for(std::min<TClock::duration>(Poll, deadline - now));
    }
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
    if (depth == 0)
        outcome = Take(std::max(wait, std::chrono::milliseconds(0)), error);
    else
        outcome = TOutcome::Held;
    if (outcome == TOutcome::Held)
        ++depth;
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
