#pragma once

// Why the card library did not bind, told apart so that a window can say what the user can do
// about it: the file missing, built for the other bitness, no library at all, or lacking a
// function; anything else in the loader's own words. Also why a bound library stopped being
// called: a fault inside one of its calls, or a function of a calling convention the program
// cannot call.

#include <cstdint>
#include <string>
#include <vector>

namespace zavel_ox952 {

enum class TBindFailureKind
{
    Missing,
    OtherBitness,
    NotALibrary,
    MissingFunction,
    SearchRefused, // Linux: LD_LIBRARY_PATH would have taken the search into the current directory
    UncallableConvention, // 32-bit Windows: bound, but a call moved the stack by a wrong amount
    LibraryFault,         // bound, but a call faulted, or the library ended its process
    LibraryTimeout,       // bound, but a call did not return in time (card_host.h)
    HostFailed,           // the card host could not be started, or ended before it bound
    Other,
};

// Where the library was looked for.
enum class TLibrarySearch
{
    GivenPath,                 // one file, by its path (File)
    ProgramFolderThenSystem32, // Windows
    ProgramFolderThenLoader,   // Linux: then the dynamic loader's search
};

// What the first bytes of a file say it is, in the executable format of the system the program
// runs on (PE on Windows, ELF elsewhere).
struct TLibraryImage
{
    bool IsImage = false; // of that format at all
    int Bits = 0;         // 32 or 64 for x86 code, 0 for another machine or unknown
};

// One place a build looks for the library, and what lies there.
struct TLibraryPlace
{
    std::string File;    // as the user finds it in Explorer (System32, not Sysnative)
    int LookerBits = 0;  // the build that looks there; 0 for both (the package's folder)
    bool Exists = false; // a file is there
    TLibraryImage Image; // what its header says
};

struct TBindFailure
{
    TBindFailureKind Kind = TBindFailureKind::Other;
    TLibrarySearch Search = TLibrarySearch::GivenPath;
    std::string Library;           // the file name looked for
    std::string ProgramFolder;     // searched first, unless a path was given
    std::string SystemFolder;      // Windows: where DLLs of this program's bitness go
    std::string Wow64Folder;       // 64-bit Windows, 64-bit program: SysWOW64, for 32-bit DLLs
    std::string File;              // the file that did not bind, or the path given
    int FileBits = 0;              // OtherBitness: what the file was built for
    int ProgramBits = 0;           // and what this program is
    std::string Function;          // MissingFunction, and a call that failed: its plain name
    std::string TriedNames;        // and the names it was looked up under
    int StackMoved = 0;            // UncallableConvention: bytes the call moved the stack by,
    int ArgumentBytes = 0;         // where __stdcall moves it by its arguments' bytes (Function's)
    uint32_t ExceptionCode = 0;    // LibraryFault: the exception code (Windows) or signal (Linux),
    std::string ExceptionName;     // its name (EXCEPTION_ACCESS_VIOLATION), empty if it has none,
    std::string ExceptionCodeText; // as written (0xC0000005),
    std::string FaultAddress;      // and where: ZAVEL_OX952.DLL+0x1A2B; empty when not known
    bool LibraryEndedProcess = false; // LibraryFault: the library ended its process itself,
    uint32_t ProcessExitStatus = 0;   // with this exit status
    uint32_t TimeoutMilliseconds = 0; // LibraryTimeout: the limit the call outran
    std::string SystemText;           // the loader's reason, or why no search was made
    std::string Error;                // the one line for standard error
    // 64-bit Windows: every place either build looks, with what lies there (build_choice.h).
    std::vector<TLibraryPlace> Places;
    std::string OtherProgram;  // the library needs the other build: its file, looked for beside
    std::string HandoverError; // and why it could not be started (Windows' words)
    // Missing, on 64-bit Windows: a library in the folder of an earlier 32-bit install, where no
    // build looks (earlier_install.h).
    std::string EarlierInstallLibrary;
};

enum class TImageFormat
{
    Pe,
    Elf,
};

TLibraryImage InspectLibraryImage(const std::string &head, TImageFormat format);

} // namespace zavel_ox952
