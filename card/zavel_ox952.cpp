#include "zavel_ox952.h"

#include "bind_failure.h"
#include "card_host.h"
#include "convention_decision.h"
#include "earlier_install.h"
#include "export_forms.h"
#include "host_channel.h"
#include "host_choice.h"
#include "host_client.h"
#include "library_search.h"
#include "observed_call.h"
#include "shared_library.h"

#include <array>

#ifdef _WIN32
#include "Utf16.h"

#include <windows.h>
#endif

namespace zavel_ox952 {

namespace {

// A function's address, whatever its type; called through a pointer of its own type, or on
// 32-bit Windows through Ox952ObservedCall.
using TAddress = void (*)();

// The ten functions in the order of TEntryPoints, with the bytes their arguments take on the
// 32-bit stack.
constexpr TFunctionName FunctionNames[FunctionCount] = {
#define OX952_FUNCTION_NAME(Name, Arguments, Parameters)                                           \
    {ShapeOf(TFunctionId::Name).Plain, ShapeOf(TFunctionId::Name).ArgumentBytes()},
    OX952_FUNCTIONS(OX952_FUNCTION_NAME)
#undef OX952_FUNCTION_NAME
};

struct TBound
{
    TAddress Address = nullptr;
    TConvention Claimed = TConvention::Either; // by the export name's decoration
    TObservedConvention Seen = TObservedConvention::NotYetCalled;
};

struct TBinding
{
    std::array<TBound, FunctionCount> Functions;
    std::array<std::string, FunctionCount> ExportNames; // when bound from a library file
    TLibrary Library = nullptr;                         // the file they live in, if any
};

TBinding binding;
bool isBound = false;
// What a call's failure is told with: the library and where it was looked for, as bound.
TBindFailure boundFrom;
// Why calls into the library stopped, once they have.
bool stopped = false;
TBindFailure stoppedBy;
std::vector<std::string> notes;
// Each function's last call, for a diagnosis: made by this program, so known whatever became of
// the library or its host.
struct TLastCall
{
    TObservedFunction::TLastCall State = TObservedFunction::TLastCall::NotCalled;
    uint32_t Result = 0;
};
std::array<TLastCall, FunctionCount> lastCalls;
constexpr size_t MemReadIndex = 9;

// What the binding says of itself comes from the card host once it bound there, and nothing was
// bound in this process since.
bool HostedBinding()
{
    return !binding.Functions[0].Address && !host_client::BoundFrom().File.empty();
}

// Binds function `index` of FunctionNames under the first of its forms the library exports.
bool Resolve(TLibrary library, size_t index, TBinding &found, TBindFailure &missing)
{
    const std::vector<TExportForm> forms = ExportForms(FunctionNames[index]);
    for (const TExportForm &form : forms) {
        void *address = FindExport(library, form.Name);
        if (!address)
            continue;
        found.Functions[index].Address = reinterpret_cast<TAddress>(address);
        found.Functions[index].Claimed = form.Convention;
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
    for (size_t index = 0; index < FunctionCount; ++index)
        if (!Resolve(library, index, found, missing))
            return false;
    return true;
}

// Where a developer looks, without a word on the program's standard error: a debugger's output.
void Tell(const std::string &line)
{
#ifdef _WIN32
    OutputDebugStringW(Widen(line + "\n").c_str());
#else
    (void)line;
#endif
}

// No call into the library is made from here on, not even to close a card.
void Stop(const TBindFailure &failure)
{
    isBound = false;
    stopped = true;
    stoppedBy = failure;
    Tell(failure.Error);
}

#if OX952_OBSERVED_CALLS
std::string ExportNameOf(size_t index)
{
    return binding.ExportNames[index].empty() ? FunctionNames[index].Plain
                                              : binding.ExportNames[index];
}

// A function whose call moved the stack by `moved` bytes: false, and no more calls, unless that
// fits a convention (convention_decision.h). The first call's convention is kept, and noted where
// the export name's decoration claimed the other.
bool Observe(size_t index, int32_t moved)
{
    TBound &bound = binding.Functions[index];
    const int argumentBytes = static_cast<int>(FunctionNames[index].ArgumentBytes);
    const TConventionDecision decision =
        DecideConvention(moved, argumentBytes, bound.Claimed, ExportNameOf(index), boundFrom.File);
    if (!decision.Callable) {
        TBindFailure failure = boundFrom;
        failure.Kind = TBindFailureKind::UncallableConvention;
        failure.Function = FunctionNames[index].Plain;
        failure.StackMoved = moved;
        failure.ArgumentBytes = argumentBytes;
        failure.Error = "cannot call the card library " + failure.File + ": " +
                        ExportNameOf(index) + " moved the stack by " + std::to_string(moved) +
                        " bytes, neither 0 (__cdecl or register) nor its arguments' " +
                        std::to_string(argumentBytes) +
                        " (__stdcall); no further calls are made into it";
        Stop(failure);
        return false;
    }
    if (bound.Seen != TObservedConvention::NotYetCalled)
        return true;
    bound.Seen = decision.Convention;
    if (!decision.Note.empty()) {
        notes.push_back(decision.Note);
        Tell(decision.Note);
    }
    return true;
}

uint32_t Word(uint32_t value)
{
    return value;
}

uint32_t Word(uint32_t *pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}
#endif

// An argument as the word the host is sent: a value, or the word a pointer points to.
uint32_t SentWord(uint32_t value)
{
    return value;
}

uint32_t SentWord(const uint32_t *pointer)
{
    return pointer ? *pointer : 0;
}

void Returned(uint32_t, uint32_t) {}

void Returned(uint32_t *pointer, uint32_t word)
{
    if (pointer)
        *pointer = word;
}

// The call made in the card host: the same arguments, and what it wrote back through pointers.
template <typename... TArguments> uint32_t CallHost(size_t index, TArguments... arguments)
{
    uint32_t words[MaxArguments] = {};
    {
        size_t at = 0;
        ((words[at++] = SentWord(arguments)), ...);
    }
    uint32_t result = NotBound;
    TBindFailure failure;
    if (!host_client::Call(static_cast<TFunctionId>(index), words, result, failure)) {
        Stop(failure);
        return NotBound;
    }
    size_t at = 0;
    (Returned(arguments, words[at++]), ...);
    return result;
}

// Calls function `index` of the binding, which must have these arguments, bare: nothing of the
// program's stands in front of the library's own handlers, and what the library does not handle
// ends the process it runs in, which is the card host's (card_host.h). Inlined into each of the
// ten functions whatever the optimisation, so that each makes its own call of the thunk (32-bit
// Windows), as the build's disassembly check requires.
template <typename... TArguments>
[[gnu::always_inline]] inline uint32_t CallBound(size_t index, TArguments... arguments)
{
    if (host_client::Active())
        return CallHost(index, arguments...);
#if OX952_OBSERVED_CALLS
    const uint32_t words[] = {Word(arguments)...};
    int32_t moved = 0;
    const uint32_t result =
        Ox952ObservedCall(reinterpret_cast<const void *>(binding.Functions[index].Address), words,
                          sizeof...(TArguments), &moved);
    return Observe(index, moved) ? result : NotBound;
#else
    return reinterpret_cast<uint32_t (*)(TArguments...)>(binding.Functions[index].Address)(
        arguments...);
#endif
}

void NoteLastCall(size_t index, uint32_t result)
{
    lastCalls[index] = stopped ? TLastCall{TObservedFunction::TLastCall::EndedUse, 0}
                               : TLastCall{TObservedFunction::TLastCall::Returned, result};
}

template <typename... TArguments>
[[gnu::always_inline]] inline uint32_t Call(size_t index, TArguments... arguments)
{
    if (!isBound)
        return NotBound;
    const uint32_t result = CallBound(index, arguments...);
    NoteLastCall(index, result);
    return result;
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
    boundFrom = failure;
    boundFrom.File = LibraryFilePath(library);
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
    const TAddress addresses[FunctionCount] = {
#define OX952_ENTRY_ADDRESS(Name, Arguments, Parameters)                                           \
    reinterpret_cast<TAddress>(entryPoints.Name),
        OX952_FUNCTIONS(OX952_ENTRY_ADDRESS)
#undef OX952_ENTRY_ADDRESS
    };
    for (size_t index = 0; index < FunctionCount; ++index)
        binding.Functions[index].Address = addresses[index];
    boundFrom.Library = "in-process";
    boundFrom.File = "in-process";
    isBound = true;
}

void Unbind()
{
    if (binding.Library)
        CloseLibrary(binding.Library);
    binding = TBinding{};
    isBound = false;
    boundFrom = TBindFailure{};
    stopped = false;
    stoppedBy = TBindFailure{};
    notes.clear();
    lastCalls = {};
}

bool IsBound()
{
    return isBound;
}

std::vector<std::string> BoundExportNames()
{
    if (HostedBinding())
        return host_client::Report().ExportNames;
    if (!binding.Library)
        return {};
    return {binding.ExportNames.begin(), binding.ExportNames.end()};
}

std::vector<TObservedFunction> ObservedConventions()
{
    std::vector<TObservedFunction> functions;
    if (HostedBinding()) {
        const host_client::TReport report = host_client::Report();
        for (size_t index = 0; index < FunctionCount && index < report.ExportNames.size(); ++index)
            functions.push_back(
                {FunctionNames[index].Plain, report.ExportNames[index], report.Conventions[index]});
    } else if (binding.Functions[0].Address) {
        for (size_t index = 0; index < FunctionCount; ++index) {
            const char *convention =
                OX952_OBSERVED_CALLS ? ConventionLabel(binding.Functions[index].Seen) : "native";
            functions.push_back(
                {FunctionNames[index].Plain, binding.ExportNames[index], convention});
        }
    }
    for (size_t index = 0; index < functions.size(); ++index) {
        functions[index].LastCall = lastCalls[index].State;
        functions[index].LastResult = lastCalls[index].Result;
    }
    return functions;
}

bool CallsStopped(TBindFailure &failure)
{
    if (!stopped)
        return false;
    failure = stoppedBy;
    return true;
}

std::vector<std::string> ConventionNotes()
{
    if (HostedBinding())
        return host_client::Report().Notes;
    return notes;
}

TBindFailure BoundLibrary()
{
    return boundFrom;
}

bool BindHostedLibrary(TBindFailure &failure)
{
    Unbind();
    if (!BindThroughHost(failure))
        return false;
    boundFrom = failure;
    isBound = true;
    return true;
}

std::string BoundLibraryPath()
{
    if (HostedBinding())
        return host_client::Report().Path;
    return binding.Library ? LibraryFilePath(binding.Library) : std::string();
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
    // The file the search would take is not loaded when it is of the other bitness: the loader
    // would only refuse it.
    TBindFailure classified = failure;
    ClassifyLoadFailure(candidates, classified);
    if (classified.Kind == TBindFailureKind::OtherBitness) {
        failure = classified;
        failure.Places = PlacesBothBuildsLook();
        return Fail(LibraryFileName,
                    failure.File + " is built for " + std::to_string(failure.FileBits) +
                        "-bit Windows",
                    failure);
    }
#else
    if (choice.Path.front() == '/')
        candidates = {choice.Path};
#endif
    if (BindFrom(choice.Path, candidates, failure))
        return true;
#ifdef _WIN32
    // Where both builds look, read only when neither bound: a start that binds reads no more.
    failure.Places = PlacesBothBuildsLook();
    if (failure.Kind == TBindFailureKind::Missing) {
        failure.EarlierInstallLibrary = LibraryLeftByEarlierInstall();
        if (!failure.EarlierInstallLibrary.empty())
            failure.Error += "; " + failure.EarlierInstallLibrary +
                             ", left in an earlier 32-bit install's folder, is never searched";
    }
#endif
    return false;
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
    return Call(0, count);
}

uint32_t OX952_Card_DID(uint32_t card, uint32_t *id)
{
    return Call(1, card, id);
}

uint32_t OX952_Card_BUS(uint32_t card, uint32_t *bus)
{
    return Call(2, card, bus);
}

uint32_t OX952_Card_SLOT(uint32_t card, uint32_t *slot)
{
    return Call(3, card, slot);
}

uint32_t OX952_Open(uint32_t card, uint32_t mode)
{
    return Call(4, card, mode);
}

uint32_t OX952_Close(uint32_t card)
{
    return Call(5, card);
}

uint32_t OX952_BAR11_BaseAdr(uint32_t card, uint32_t *base, uint32_t *second)
{
    return Call(6, card, base, second);
}

uint32_t OX952_BAR13_BaseAdr(uint32_t card, uint32_t *base, uint32_t *second)
{
    return Call(7, card, base, second);
}

uint32_t OX952_MemWrite(uint32_t base, uint32_t offset, uint32_t value)
{
    return Call(8, base, offset, value);
}

uint32_t OX952_MemRead(uint32_t base, uint32_t offset)
{
    return Call(MemReadIndex, base, offset);
}

void MemReadRepeatedly(uint32_t base, uint32_t offset, uint32_t count, uint32_t *values)
{
    uint32_t done = 0;
    if (isBound && host_client::Active()) {
        while (done < count) {
            const uint32_t part =
                count - done < host::MaxRepeatedReads ? count - done : host::MaxRepeatedReads;
            TBindFailure failure;
            if (!host_client::ReadRepeatedly(base, offset, part, values + done, failure)) {
                Stop(failure);
                break;
            }
            done += part;
        }
        NoteLastCall(MemReadIndex, done == 0 ? 0 : values[done - 1]);
    } else {
        for (; done < count && (done == 0 || isBound); ++done)
            values[done] = OX952_MemRead(base, offset);
    }
    for (; done < count; ++done)
        values[done] = NotBound;
}

} // namespace zavel_ox952
