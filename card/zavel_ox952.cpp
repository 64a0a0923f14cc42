#include "zavel_ox952.h"

#include "bind_failure.h"
#include "export_forms.h"
#include "library_search.h"
#include "shared_library.h"

#include <array>

namespace zavel_ox952 {

namespace {

// The same functions as __cdecl: one and the same type but on 32-bit Windows.
typedef uint32_t(OX952_CDECL *TCdecl_CardsInSystem)(uint32_t *count);
typedef uint32_t(OX952_CDECL *TCdecl_Card_DID)(uint32_t card, uint32_t *id);
typedef uint32_t(OX952_CDECL *TCdecl_Card_BUS)(uint32_t card, uint32_t *bus);
typedef uint32_t(OX952_CDECL *TCdecl_Card_SLOT)(uint32_t card, uint32_t *slot);
typedef uint32_t(OX952_CDECL *TCdecl_Open)(uint32_t card, uint32_t mode);
typedef uint32_t(OX952_CDECL *TCdecl_Close)(uint32_t card);
typedef uint32_t(OX952_CDECL *TCdecl_BaseAdr)(uint32_t card, uint32_t *base, uint32_t *second);
typedef uint32_t(OX952_CDECL *TCdecl_MemWrite)(uint32_t base, uint32_t offset, uint32_t value);
typedef uint32_t(OX952_CDECL *TCdecl_MemRead)(uint32_t base, uint32_t offset);

// One function as bound: through a pointer of the convention its export name implies, the other
// left null. Two pointers of their own types, not one address and a flag: GCC 12 for 32-bit
// Windows merges two calls through one address that differ only in convention into one call.
template <typename TStdcall, typename TCdecl> struct TBound
{
    TStdcall Stdcall = nullptr;
    TCdecl Cdecl = nullptr;

    template <typename... TArguments> uint32_t operator()(TArguments... arguments) const
    {
        return Cdecl ? Cdecl(arguments...) : Stdcall(arguments...);
    }
};

// The ten functions in the order of TEntryPoints, with the bytes their arguments take on the
// 32-bit stack.
constexpr size_t FunctionCount = 10;
constexpr TFunctionName FunctionNames[FunctionCount] = {
    {"OX952_CardsInSystem", 4},  {"OX952_Card_DID", 8},       {"OX952_Card_BUS", 8},
    {"OX952_Card_SLOT", 8},      {"OX952_Open", 8},           {"OX952_Close", 4},
    {"OX952_BAR11_BaseAdr", 12}, {"OX952_BAR13_BaseAdr", 12}, {"OX952_MemWrite", 12},
    {"OX952_MemRead", 8},
};

struct TBinding
{
    TBound<TOX952_CardsInSystem, TCdecl_CardsInSystem> CardsInSystem;
    TBound<TOX952_Card_DID, TCdecl_Card_DID> Card_DID;
    TBound<TOX952_Card_BUS, TCdecl_Card_BUS> Card_BUS;
    TBound<TOX952_Card_SLOT, TCdecl_Card_SLOT> Card_SLOT;
    TBound<TOX952_Open, TCdecl_Open> Open;
    TBound<TOX952_Close, TCdecl_Close> Close;
    TBound<TOX952_BaseAdr, TCdecl_BaseAdr> BAR11_BaseAdr;
    TBound<TOX952_BaseAdr, TCdecl_BaseAdr> BAR13_BaseAdr;
    TBound<TOX952_MemWrite, TCdecl_MemWrite> MemWrite;
    TBound<TOX952_MemRead, TCdecl_MemRead> MemRead;
    std::array<std::string, FunctionCount> ExportNames; // when bound from a library file
    TLibrary Library = nullptr;                         // the file they live in, if any
};

TBinding binding;
bool isBound = false;

// Binds function `index` of FunctionNames under the first of its forms the library exports.
template <typename TStdcall, typename TCdecl>
bool Resolve(TLibrary library, size_t index, TBound<TStdcall, TCdecl> &bound, TBinding &found,
             TBindFailure &missing)
{
    const std::vector<TExportForm> forms = ExportForms(FunctionNames[index]);
    for (const TExportForm &form : forms) {
        void *address = FindExport(library, form.Name);
        if (!address)
            continue;
        if (form.Convention == TConvention::Cdecl)
            bound.Cdecl = reinterpret_cast<TCdecl>(address);
        else
            bound.Stdcall = reinterpret_cast<TStdcall>(address);
        found.ExportNames[index] = form.Name;
        return true;
    }
    missing.Function = FunctionNames[index].Plain;
    missing.TriedNames = JoinedNames(forms);
    return false;
}

// All ten, or false at the first that is missing.
bool ResolveAll(TLibrary library, TBinding &found, TBindFailure &missing)
{
    return Resolve(library, 0, found.CardsInSystem, found, missing) &&
           Resolve(library, 1, found.Card_DID, found, missing) &&
           Resolve(library, 2, found.Card_BUS, found, missing) &&
           Resolve(library, 3, found.Card_SLOT, found, missing) &&
           Resolve(library, 4, found.Open, found, missing) &&
           Resolve(library, 5, found.Close, found, missing) &&
           Resolve(library, 6, found.BAR11_BaseAdr, found, missing) &&
           Resolve(library, 7, found.BAR13_BaseAdr, found, missing) &&
           Resolve(library, 8, found.MemWrite, found, missing) &&
           Resolve(library, 9, found.MemRead, found, missing);
}

constexpr int ProgramBits = static_cast<int>(sizeof(void *) * 8);
#ifdef _WIN32
constexpr TImageFormat NativeFormat = TImageFormat::Pe;
#else
constexpr TImageFormat NativeFormat = TImageFormat::Elf;
#endif
// Enough for the DOS header and a PE header that follows a stub of usual size.
constexpr size_t HeadBytes = 4096;

bool Fail(const std::string &file, const std::string &reason, TBindFailure &failure)
{
    failure.Error = "cannot bind the card library " + file + ": " + reason;
    return false;
}

// Where the dynamic loader searched (a bare name), its text names the file it could not use
// first, when it found one.
std::string FileNamedBy(const std::string &reason)
{
    const std::string::size_type end = reason.find(": ");
    if (reason.empty() || reason.front() != '/' || end == std::string::npos)
        return {};
    return reason.substr(0, end);
}

// Why a library did not load, from the first of the files the search would have taken that
// exists: the loader's text alone cannot tell a file of the other bitness from one that is no
// library (Windows says "bad format" to both).
void ClassifyLoadFailure(std::vector<std::string> candidates, TBindFailure &failure)
{
    if (candidates.empty() && !FileNamedBy(failure.SystemText).empty())
        candidates = {FileNamedBy(failure.SystemText)};
    std::string file;
    for (const std::string &candidate : candidates)
        if (IsRegularFile(candidate)) {
            file = candidate;
            break;
        }
    if (file.empty()) {
        const bool searchedFiles = !candidates.empty();
        failure.Kind = searchedFiles || failure.SystemText.find("No such file") != std::string::npos
                           ? TBindFailureKind::Missing
                           : TBindFailureKind::Other;
        return;
    }
    failure.File = file;
    const TLibraryImage image = InspectLibraryImage(ReadFileHead(file, HeadBytes), NativeFormat);
    if (!image.IsImage)
        failure.Kind = TBindFailureKind::NotALibrary;
    else if (image.Bits != 0 && image.Bits != ProgramBits) {
        failure.Kind = TBindFailureKind::OtherBitness;
        failure.FileBits = image.Bits;
    } else
        failure.Kind = TBindFailureKind::Other;
}

// Opens `path`, as the search or the caller chose it, and binds all ten functions from it.
bool BindFrom(const std::string &path, const std::vector<std::string> &candidates,
              TBindFailure &failure)
{
    std::string reason;
    TLibrary library = OpenLibrary(path, reason);
    if (!library) {
        failure.SystemText = reason;
        ClassifyLoadFailure(candidates, failure);
        return Fail(path, reason, failure);
    }
    TBinding found;
    if (!ResolveAll(library, found, failure)) {
        failure.Kind = TBindFailureKind::MissingFunction;
        failure.File = LibraryFilePath(library);
        CloseLibrary(library);
        return Fail(path,
                    "missing function " + failure.Function + " (tried " + failure.TriedNames + ")",
                    failure);
    }
    // The library stays loaded while bound, as the functions live in it.
    found.Library = library;
    binding = found;
    isBound = true;
    return true;
}

} // namespace

#ifdef _WIN32
const char *const LibraryFileName = "ZAVEL_OX952.DLL";
#else
const char *const LibraryFileName = "libzavel_ox952.so";
#endif

void Bind(const TEntryPoints &entryPoints)
{
    Unbind();
    binding.CardsInSystem.Stdcall = entryPoints.CardsInSystem;
    binding.Card_DID.Stdcall = entryPoints.Card_DID;
    binding.Card_BUS.Stdcall = entryPoints.Card_BUS;
    binding.Card_SLOT.Stdcall = entryPoints.Card_SLOT;
    binding.Open.Stdcall = entryPoints.Open;
    binding.Close.Stdcall = entryPoints.Close;
    binding.BAR11_BaseAdr.Stdcall = entryPoints.BAR11_BaseAdr;
    binding.BAR13_BaseAdr.Stdcall = entryPoints.BAR13_BaseAdr;
    binding.MemWrite.Stdcall = entryPoints.MemWrite;
    binding.MemRead.Stdcall = entryPoints.MemRead;
    isBound = true;
}

void Unbind()
{
    if (binding.Library)
        CloseLibrary(binding.Library);
    binding = TBinding{};
    isBound = false;
}

bool IsBound()
{
    return isBound;
}

std::vector<std::string> BoundExportNames()
{
    if (!binding.Library)
        return {};
    return {binding.ExportNames.begin(), binding.ExportNames.end()};
}

bool BindLibraryFile(const std::string &path, TBindFailure &failure)
{
    Unbind();
    failure = TBindFailure{};
    failure.Library = path.substr(path.find_last_of("\\/") + 1);
    failure.File = path;
    failure.ProgramBits = ProgramBits;
    return BindFrom(path, {path}, failure);
}

bool BindLibraryFile(const std::string &path, std::string &error)
{
    TBindFailure failure;
    const bool bound = BindLibraryFile(path, failure);
    error = failure.Error;
    return bound;
}

bool BindLibrary(TBindFailure &failure)
{
    Unbind();
    failure = TBindFailure{};
    failure.Library = LibraryFileName;
    failure.ProgramFolder = ExecutableFolder();
    failure.ProgramBits = ProgramBits;
#ifdef _WIN32
    failure.Search = TLibrarySearch::ProgramFolderThenSystem32;
    failure.SystemFolder = SystemFolder();
    // Where a 32-bit DLL found by the 64-bit program belongs instead.
    if (ProgramBits == 64)
        failure.Wow64Folder = Wow64Folder();
#else
    failure.Search = TLibrarySearch::ProgramFolderThenLoader;
#endif
    const TLibraryChoice choice = ChooseLibrary(LibraryFileName);
    if (choice.Path.empty()) {
        failure.Kind = TBindFailureKind::SearchRefused;
        failure.SystemText = choice.Refusal;
        return Fail(LibraryFileName, choice.Refusal, failure);
    }
    std::vector<std::string> candidates;
#ifdef _WIN32
    // The loader's search, in its order.
    candidates = {failure.ProgramFolder + "\\" + LibraryFileName,
                  failure.SystemFolder + "\\" + LibraryFileName};
#else
    if (choice.Path.front() == '/')
        candidates = {choice.Path};
#endif
    return BindFrom(choice.Path, candidates, failure);
}

bool BindLibrary(std::string &error)
{
    TBindFailure failure;
    const bool bound = BindLibrary(failure);
    error = failure.Error;
    return bound;
}

uint32_t OX952_CardsInSystem(uint32_t *count)
{
    return isBound ? binding.CardsInSystem(count) : NotBound;
}

uint32_t OX952_Card_DID(uint32_t card, uint32_t *id)
{
    return isBound ? binding.Card_DID(card, id) : NotBound;
}

uint32_t OX952_Card_BUS(uint32_t card, uint32_t *bus)
{
    return isBound ? binding.Card_BUS(card, bus) : NotBound;
}

uint32_t OX952_Card_SLOT(uint32_t card, uint32_t *slot)
{
    return isBound ? binding.Card_SLOT(card, slot) : NotBound;
}

uint32_t OX952_Open(uint32_t card, uint32_t mode)
{
    return isBound ? binding.Open(card, mode) : NotBound;
}

uint32_t OX952_Close(uint32_t card)
{
    return isBound ? binding.Close(card) : NotBound;
}

uint32_t OX952_BAR11_BaseAdr(uint32_t card, uint32_t *base, uint32_t *second)
{
    return isBound ? binding.BAR11_BaseAdr(card, base, second) : NotBound;
}

uint32_t OX952_BAR13_BaseAdr(uint32_t card, uint32_t *base, uint32_t *second)
{
    return isBound ? binding.BAR13_BaseAdr(card, base, second) : NotBound;
}

uint32_t OX952_MemWrite(uint32_t base, uint32_t offset, uint32_t value)
{
    return isBound ? binding.MemWrite(base, offset, value) : NotBound;
}

uint32_t OX952_MemRead(uint32_t base, uint32_t offset)
{
    return isBound ? binding.MemRead(base, offset) : NotBound;
}

} // namespace zavel_ox952
