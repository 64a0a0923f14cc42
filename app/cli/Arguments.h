#pragma once

// The command line, parsed and checked before any card is touched.

#include "Unit1.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class TCommand
{
    List,
    Read,
    Write,
    Reload,
    Store,
    Restart,
    Diagnose, // the library's functions as called, and the lock's state
};

// One UART=CONNECTOR.
struct TAssignment
{
    int Slot;
    int Position;
};

struct TRequest
{
    TCommand Command = TCommand::List;
    std::optional<uint32_t> CardIndex; // --card: the library's index, as the card list shows it
    std::optional<std::string> Serial; // --serial
    bool Json = false;
    // --wait: how long another program's hold on the cards is waited out.
    std::chrono::milliseconds LockWait = TForm1::StartupLockWait;
    // --timeout: how long one call into the card library may take before the program ends with
    // exit status 8; zero waits for ever.
    std::chrono::milliseconds CallTimeout{60000};
    bool Verbose = false; // the window's status texts on standard error
    std::vector<TAssignment> Assignments;
};

struct TParsedArguments
{
    // Set when the program ends here: after --help (0) or a usage error.
    std::optional<int> ExitStatus;
    bool ShowVersion = false; // --version: the program ends after saying it
    // The command named, where one is, even when the arguments are refused; and whether --json
    // was asked for, so that a refusal is told in JSON too.
    std::optional<TCommand> NamedCommand;
    std::string Output;  // for standard output (the help)
    std::string Message; // for standard error
    TRequest Request;
};

// `arguments` are UTF-8, without the program's name.
TParsedArguments ParseArguments(const std::vector<std::string> &arguments);

// The command's name, as typed.
const char *CommandName(TCommand command);

// Whether the command changes a card, and so must not guess which one.
bool ChangesCard(TCommand command);
