// The card lock on Windows: a named mutex every local user may wait on and release, and the marks
// in one file under ProgramData that every user of the PC may modify. Only what Windows XP
// already has.

#include "CardLockSystem.h"

#include "Utf16.h"

#include <algorithm>

#include <windows.h>
// sddl.h, shlobj.h and winternl.h need the types windows.h declares.
#include <sddl.h>
#include <shlobj.h>
#include <winternl.h>

namespace platform::card_lock {

namespace {

// Global\: a script run as SYSTEM or in another session and a person's window share it.
const wchar_t *const MutexName = L"Global\\VLM3307Q-UART-cards";
HANDLE mutex = nullptr;
HANDLE marksFolder = INVALID_HANDLE_VALUE;
HANDLE marksFile = INVALID_HANDLE_VALUE;
bool marksWritable = false;
const wchar_t *const MarksFileName = L"card-operation.marks";
// A marks file holds a few lines; more is not one of ours.
constexpr DWORD MarksFileLimit = 64 * 1024;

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

// A security descriptor made from its text, freed with the object.
class TDescriptor
{
public:
    explicit TDescriptor(const wchar_t *text)
    {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1,
                                                                  &descriptor, nullptr))
            code = GetLastError();
    }
    ~TDescriptor() { LocalFree(descriptor); }
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;

    PSECURITY_DESCRIPTOR Get() const { return descriptor; }
    DWORD Code() const { return code; }

private:
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD code = ERROR_SUCCESS;
};

// Every local user may wait on the mutex and release it (SYNCHRONIZE, MUTEX_MODIFY_STATE); only
// SYSTEM and the administrators may do more with it.
const wchar_t *const MutexAccess = L"D:(A;;0x00100001;;;WD)(A;;GA;;;SY)(A;;GA;;;BA)";
// Every user of the PC may modify the marks' folder and file (read, write, delete: 0x1301BF);
// SYSTEM and the administrators may do everything. Set in full, whatever ProgramData passes on.
const wchar_t *const FolderAccess = L"D:P(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;0x1301BF;;;WD)";
const wchar_t *const FileAccess = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x1301BF;;;WD)";

HANDLE OpenOrMake(std::string &error)
{
    const TDescriptor descriptor(MutexAccess);
    if (!descriptor.Get()) {
        error = LockName() + ": " + SystemMessage(descriptor.Code());
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.Get(), FALSE};
    const std::wstring name = CurrentMutexName();
    HANDLE handle = CreateMutexW(&attributes, FALSE, name.c_str());
    // CreateMutexW asks for every right, which a mutex another user made does not grant: opened
    // for no more than every user is granted.
    if (!handle && GetLastError() == ERROR_ACCESS_DENIED)
        handle = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    if (!handle)
        error = LockName() + ": " + SystemMessage(GetLastError());
    return handle;
}

std::wstring MarksFolderPath(std::string &error)
{
    if (!testFolder.empty())
        return Widen(testFolder) + L"\\marks";
    wchar_t common[MAX_PATH] = {};
    const HRESULT found = SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common);
    if (FAILED(found)) {
        error = "ProgramData: " + SystemMessage(static_cast<DWORD>(found));
        return {};
    }
    return std::wstring(common) + L"\\VLM-3307Q UART config";
}

DWORD Attributes(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(handle, &information) ? information.dwFileAttributes
                                                            : INVALID_FILE_ATTRIBUTES;
}

bool Plain(HANDLE handle, bool folder)
{
    const DWORD attributes = Attributes(handle);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    return ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

// The marks' folder, made if missing; the handle is what is checked and then used, so a junction
// put in its place is never followed.
HANDLE OpenMarksFolder(std::string &error)
{
    const std::wstring path = MarksFolderPath(error);
    if (path.empty())
        return INVALID_HANDLE_VALUE;
    const TDescriptor descriptor(FolderAccess);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.Get(), FALSE};
    CreateDirectoryW(path.c_str(), descriptor.Get() ? &attributes : nullptr);
    HANDLE folder =
        CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        error = Narrow(path) + ": " + SystemMessage(GetLastError());
        return folder;
    }
    if (!Plain(folder, true)) {
        error = Narrow(path) + ": not a folder of its own";
        CloseHandle(folder);
        return INVALID_HANDLE_VALUE;
    }
    return folder;
}

using TNtCreateFile = NTSTATUS(NTAPI *)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                        PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using TRtlNtStatusToDosError = ULONG(NTAPI *)(NTSTATUS);

// ntdll is in every process; it is not linked, so the executables import only what they did.
template <typename TFunction> TFunction FromNtdll(const char *name)
{
    return reinterpret_cast<TFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

std::string StatusMessage(NTSTATUS status)
{
    const auto toDosError = FromNtdll<TRtlNtStatusToDosError>("RtlNtStatusToDosError");
    return SystemMessage(toDosError ? toDosError(status) : ERROR_GEN_FAILURE);
}

// The mark file, inside the folder's handle, in one step: made if missing, never through a
// reparse point. `access` what it is opened for.
NTSTATUS OpenMarksFile(HANDLE folder, ACCESS_MASK access, ULONG disposition, HANDLE &file)
{
    const auto create = FromNtdll<TNtCreateFile>("NtCreateFile");
    if (!create)
        return static_cast<NTSTATUS>(0xC0000002L); // STATUS_NOT_IMPLEMENTED
    const TDescriptor descriptor(FileAccess);
    UNICODE_STRING name;
    name.Buffer = const_cast<wchar_t *>(MarksFileName);
    name.Length = static_cast<USHORT>(wcslen(MarksFileName) * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, folder, descriptor.Get());
    IO_STATUS_BLOCK done{};
    return create(&file, access | SYNCHRONIZE, &attributes, &done, nullptr, FILE_ATTRIBUTE_NORMAL,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition,
                  FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT,
                  nullptr, 0);
}

std::string ReadWhole(HANDLE file)
{
    std::string text;
    const DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE || size > MarksFileLimit ||
        SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return text;
    text.resize(size);
    DWORD read = 0;
    if (size > 0 && !ReadFile(file, &text[0], size, &read, nullptr))
        read = 0;
    text.resize(read);
    return text;
}

std::string MarksFilePath()
{
    return MarksName() + "\\" + Narrow(MarksFileName);
}

} // namespace

TCardLock::TOutcome Take(std::chrono::milliseconds wait, std::string &error)
{
    // A test makes the lock impossible to have by a folder that is not there, as on Linux, where
    // the lock file cannot be made in it.
    if (!testFolder.empty()) {
        const DWORD kind = GetFileAttributesW(Widen(testFolder).c_str());
        if (kind == INVALID_FILE_ATTRIBUTES || !(kind & FILE_ATTRIBUTE_DIRECTORY)) {
            error = testFolder + ": " + SystemMessage(ERROR_PATH_NOT_FOUND);
            return TCardLock::TOutcome::Failed;
        }
    }
    if (!mutex)
        mutex = OpenOrMake(error);
    if (!mutex)
        return TCardLock::TOutcome::Failed;
    const auto milliseconds =
        std::clamp<long long>(wait.count(), 0, static_cast<long long>(INFINITE) - 1);
    switch (WaitForSingleObject(mutex, static_cast<DWORD>(milliseconds))) {
    case WAIT_OBJECT_0:
    // A holder that ended without letting the mutex go: whether it was in the middle of a card
    // operation its marks tell, as they do where the mutex died with it.
    case WAIT_ABANDONED:
        return TCardLock::TOutcome::Held;
    case WAIT_TIMEOUT:
        return TCardLock::TOutcome::Busy;
    default:
        error = LockName() + ": " + SystemMessage(GetLastError());
        return TCardLock::TOutcome::Failed;
    }
}

void Release()
{
    ReleaseMutex(mutex);
}

std::string LockName()
{
    return Narrow(CurrentMutexName());
}

std::string MarksName()
{
    std::string error;
    return Narrow(MarksFolderPath(error));
}

// A mutex of another name from now on.
void TestFolderChanged()
{
    if (mutex) {
        CloseHandle(mutex);
        mutex = nullptr;
    }
}

void SetTestHookBeforeLock(TCardLock::TTestHook) {}

bool ReadMarks(TMarkTexts &texts, std::string &error)
{
    CloseMarks();
    marksFolder = OpenMarksFolder(error);
    if (marksFolder == INVALID_HANDLE_VALUE)
        return false;
    NTSTATUS status =
        OpenMarksFile(marksFolder, GENERIC_READ | GENERIC_WRITE, FILE_OPEN_IF, marksFile);
    marksWritable = NT_SUCCESS(status);
    // A read-only file is not written even where the system would let this process (Wine run as
    // root does), so that it means the same everywhere.
    if (marksWritable && Attributes(marksFile) != INVALID_FILE_ATTRIBUTES &&
        (Attributes(marksFile) & FILE_ATTRIBUTE_READONLY)) {
        CloseHandle(marksFile);
        marksWritable = false;
    }
    if (!marksWritable) {
        // One that may not be written (read-only, or another user's narrow rights) is still read.
        error = MarksFilePath() + ": " + StatusMessage(status);
        if (!NT_SUCCESS(OpenMarksFile(marksFolder, GENERIC_READ, FILE_OPEN, marksFile)))
            marksFile = INVALID_HANDLE_VALUE;
        else if (Attributes(marksFile) != INVALID_FILE_ATTRIBUTES &&
                 (Attributes(marksFile) & FILE_ATTRIBUTE_READONLY))
            error = MarksFilePath() + ": it is read-only";
    }
    if (marksFile != INVALID_HANDLE_VALUE && !Plain(marksFile, false)) {
        error = MarksFilePath() + ": not a regular file";
        CloseHandle(marksFile);
        marksFile = INVALID_HANDLE_VALUE;
        marksWritable = false;
    }
    if (marksFile == INVALID_HANDLE_VALUE)
        return false;
    (marksWritable ? texts.Own : texts.Others.emplace_back()) = ReadWhole(marksFile);
    texts.OwnWritable = marksWritable;
    return marksWritable;
}

bool WriteOwnMarks(const std::string &text, std::string &error)
{
    if (marksFile == INVALID_HANDLE_VALUE || !marksWritable)
        return false;
    DWORD written = 0;
    if (SetFilePointer(marksFile, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !WriteFile(marksFile, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size() || !SetEndOfFile(marksFile)) {
        error = MarksFilePath() + ": " + SystemMessage(GetLastError());
        return false;
    }
    return true;
}

void CloseMarks()
{
    if (marksFile != INVALID_HANDLE_VALUE)
        CloseHandle(marksFile);
    if (marksFolder != INVALID_HANDLE_VALUE)
        CloseHandle(marksFolder);
    marksFile = INVALID_HANDLE_VALUE;
    marksFolder = INVALID_HANDLE_VALUE;
    marksWritable = false;
}

unsigned long ProcessId()
{
    return GetCurrentProcessId();
}

} // namespace platform::card_lock
