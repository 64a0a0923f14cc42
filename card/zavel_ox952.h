#pragma once

// The maker's card library: its ten C functions, and the program's binding to them at run time.

#include "bind_failure.h"
#include "ox952_functions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zavel_ox952 {

// File name of the library: ZAVEL_OX952.DLL on Windows, libzavel_ox952.so elsewhere.
extern const char *const LibraryFileName;

// What every function reports while no library is bound.
constexpr uint32_t NotBound = 0xFFFFFFFFu;

// Binds the library that library_search.h chooses: never one from the current directory. On
// failure nothing stays bound, so every function reports failure, and `error` names the library
// file and the reason (the loader's; the function missing and the names tried for it; or why no
// search was made).
bool BindLibrary(std::string &error);
// The same, telling what went wrong apart for the user (bind_failure.h); its Error is the line
// above.
bool BindLibrary(TBindFailure &failure);

// Binds the library at an absolute path, with the same all-or-nothing rule: each function under
// the first of its export forms (export_forms.h) that the library has, all ten or none. A library
// that cannot be bound is released again.
bool BindLibraryFile(const std::string &path, std::string &error);
bool BindLibraryFile(const std::string &path, TBindFailure &failure);

// The programs' binding: the library in a card host process (card_host.h), never in this one.
// On success `failure` names the library and its file, as a later failure's text does.
bool BindHostedLibrary(TBindFailure &failure);
// The card host's: what the bound library is, for its program.
TBindFailure BoundLibrary();

// Binds functions that live in this process: the tests' simulated card, called as it behaves.
// Nothing stands in front of a call bound in this process; a library that faults, hangs or ends
// its process is only ever run in the card host (card_host.h).
void Bind(const TEntryPoints &entryPoints);
// Also releases the library file bound before, if any.
void Unbind();
bool IsBound();

// The names the ten functions were found under in the bound library file, in the order of
// TEntryPoints; empty unless a library file is bound.
std::vector<std::string> BoundExportNames();
// The bound library file's path; empty unless a library file is bound.
std::string BoundLibraryPath();

// Each function of the bound library as called so far, in the order of TEntryPoints.
struct TObservedFunction
{
    std::string Function;   // the plain name
    std::string ExportName; // the name it was bound under; empty for functions bound in-process
    // "stdcall" or "cdecl or register" as its first call showed (32-bit Windows), "not yet
    // called"; "native" where there is one calling convention (64-bit Windows, Linux).
    std::string Convention;
    // How its last call in this process ended: not made yet, returned (with what), or ended the
    // library's use (CallsStopped says how).
    enum class TLastCall
    {
        NotCalled,
        Returned,
        EndedUse,
    };
    TLastCall LastCall = TLastCall::NotCalled;
    uint32_t LastResult = 0;
};
// Empty while nothing is bound.
std::vector<TObservedFunction> ObservedConventions();

// A call that did not return through the card host (the library faulted or ended the host's
// process: TBindFailureKind::LibraryFault; the call outran its time: LibraryTimeout), or on
// 32-bit Windows one that moved the stack by neither 0 nor its arguments' bytes
// (UncallableConvention), ends all calls into the library for the run: each function then reports
// NotBound without calling it, and IsBound is false. True, with why, once that has happened; until
// the next Bind, BindLibrary, BindLibraryFile, BindHostedLibrary or Unbind. The reason's Error
// line goes to the debugger's output as it happens (Windows).
bool CallsStopped(TBindFailure &failure);

// 32-bit Windows: one line for each function whose export name's decoration claims another
// convention than its first call showed, in the order they were first called; each also goes to
// the debugger's output as it is found. Empty elsewhere, and after Unbind.
std::vector<std::string> ConventionNotes();

// The calls the program makes. Status functions return 0 on success.
uint32_t OX952_CardsInSystem(uint32_t *count);
uint32_t OX952_Card_DID(uint32_t card, uint32_t *id);
uint32_t OX952_Card_BUS(uint32_t card, uint32_t *bus);
uint32_t OX952_Card_SLOT(uint32_t card, uint32_t *slot);
uint32_t OX952_Open(uint32_t card, uint32_t mode);
uint32_t OX952_Close(uint32_t card);
uint32_t OX952_BAR11_BaseAdr(uint32_t card, uint32_t *base, uint32_t *second);
uint32_t OX952_BAR13_BaseAdr(uint32_t card, uint32_t *base, uint32_t *second);
uint32_t OX952_MemWrite(uint32_t base, uint32_t offset, uint32_t value);
uint32_t OX952_MemRead(uint32_t base, uint32_t offset);

// OX952_MemRead `count` times in a row at one register, into `values`: the library sees exactly
// those calls, and through the card host they cost one round trip. Stops, with the rest of
// `values` at NotBound, where a call ends the library's use.
void MemReadRepeatedly(uint32_t base, uint32_t offset, uint32_t count, uint32_t *values);

} // namespace zavel_ox952
