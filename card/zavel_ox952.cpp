#include "zavel_ox952.h"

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
             std::string &reason)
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
    reason = std::string("missing function ") + FunctionNames[index].Plain + " (tried " +
             JoinedNames(forms) + ")";
    return false;
}

// All ten, or false at the first that is missing.
bool ResolveAll(TLibrary library, TBinding &found, std::string &reason)
{
    return Resolve(library, 0, found.CardsInSystem, found, reason) &&
           Resolve(library, 1, found.Card_DID, found, reason) &&
           Resolve(library, 2, found.Card_BUS, found, reason) &&
           Resolve(library, 3, found.Card_SLOT, found, reason) &&
           Resolve(library, 4, found.Open, found, reason) &&
           Resolve(library, 5, found.Close, found, reason) &&
           Resolve(library, 6, found.BAR11_BaseAdr, found, reason) &&
           Resolve(library, 7, found.BAR13_BaseAdr, found, reason) &&
           Resolve(library, 8, found.MemWrite, found, reason) &&
           Resolve(library, 9, found.MemRead, found, reason);
}

bool Fail(const std::string &file, const std::string &reason, std::string &error)
{
    error = "cannot bind the card library " + file + ": " + reason;
    return false;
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

bool BindLibraryFile(const std::string &path, std::string &error)
{
    Unbind();
    std::string reason;
    TLibrary library = OpenLibrary(path, reason);
    if (!library)
        return Fail(path, reason, error);
    TBinding found;
    if (!ResolveAll(library, found, reason)) {
        CloseLibrary(library);
        return Fail(path, reason, error);
    }
    // The library stays loaded while bound, as the functions live in it.
    found.Library = library;
    binding = found;
    isBound = true;
    return true;
}

bool BindLibrary(std::string &error)
{
    Unbind();
    const TLibraryChoice choice = ChooseLibrary(LibraryFileName);
    if (choice.Path.empty())
        return Fail(LibraryFileName, choice.Refusal, error);
    return BindLibraryFile(choice.Path, error);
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
