#pragma once

// What a finished command prints: plain lines or one JSON object on standard output, and for a
// person the reason of a failure (with -v the status texts too) on standard error.

#include "Arguments.h"
#include "Commands.h"

#include <optional>
#include <string>
#include <vector>

std::string TextResult(TCommand command, const TOutcome &outcome);
// The result; on failure {"command", "error": {"exit_status", "message", "details"[, "kind"][,
// "function"][, "exception_code"]}} with whatever was known (cards, card), and "warnings" where
// there are any. ASCII only: anything
// else is \u-escaped.
std::string JsonResult(std::optional<TCommand> command, const TOutcome &outcome);
// For standard error: the warnings; beyond them nothing on success unless `verbose`.
std::string ErrorsText(const TOutcome &outcome, bool verbose);

// What --version and diagnose tell.
struct TBoundFunction
{
    std::string Name;   // OX952_Open
    std::string Export; // the name the library exports it under
    // diagnose: "stdcall" or "cdecl or register" as its first call showed (32-bit Windows), "not
    // yet called", or "native" where there is one calling convention.
    std::string Convention;
    // diagnose: how its last call ended: "not-called", "returned" (with LastResult), or the kind
    // of failure that ended the library's use ("library-fault", "library-timeout", ...).
    std::string LastCall;
    uint32_t LastResult = 0;
};
struct TLockReport
{
    std::string Name;    // where the lock lives
    std::string State;   // "free", "busy" or "failed"
    std::string Message; // for busy and failed: the status text the windows show
};
struct TVersionReport
{
    std::string Program;
    int BuildBits = 0;   // which build answered: 32 or 64
    int HostBits = 0;    // the card host's, which may be the other; 0 where none started
    std::string Library; // the file bound; empty where none could be
    std::vector<TBoundFunction> Functions;
    std::string LibraryError; // why none was bound
    // diagnose alone: each function's convention, the lock, what discovery said.
    bool Diagnosis = false;
    TLockReport Lock;
    std::string Status;
    std::vector<std::string> Warnings;
};
std::string VersionText(const TVersionReport &report);
std::string VersionJson(const TVersionReport &report);
// diagnose where a call of its discovery ended the library's use: the failure's object, with the
// library as far as it was seen ("library", each function's last call included).
std::string DiagnosisFailureJson(const TVersionReport &report, const TOutcome &outcome);
