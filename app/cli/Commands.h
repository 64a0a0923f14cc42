#pragma once

// A command carried out through the window's own handlers, on the in-memory controls: every card
// access is one of the window's frames.

#include "Arguments.h"
#include "Unit1.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TCardEntry
{
    uint32_t Index = 0;
    uint32_t Bus = 0;
    uint32_t Slot = 0;
    std::string Serial;
    std::string Text; // the card list's entry
};

struct TOutcome
{
    int ExitStatus = 0;
    std::vector<TCardEntry> Cards;
    std::optional<TCardEntry> Card;           // the card worked on
    std::optional<TRoutingPositions> Routing; // as the lists show it at the end
    std::optional<bool> Changed;              // write and store
    std::string Status;                       // the status bar's last text
    // On failure: why, in one line, and what more is known (the UARTs a refusal is about).
    std::string Message;
    std::vector<std::string> Details;
    std::string ErrorKind;     // why the card library did not bind or stopped being called; a write
                               // the card did not take
    std::string ErrorFunction; // the library's function a failure is about
    std::string ExceptionCode; // a call that faulted: its exception code (0xC0000005)
    bool CardsKnown = false;   // discovery ran, so Cards is the card list
    // A call that ended the library's use, as the form reported it.
    std::optional<TLibraryCallFailure> CallFailure;
    // Told whatever the outcome (the window's box texts): a previous holder of the lock that ended
    // in the middle of its work on a card.
    std::vector<std::string> Warnings;
    // A write or a store the card or its EEPROM did not take: each UART's list position as
    // written, on the card now and, for a store, as the EEPROM gave it back (-1: no connector
    // code). Empty otherwise.
    struct TUartOutcome
    {
        int Written = 0;
        int Card = 0;
        std::optional<int> Eeprom;
    };
    std::vector<TUartOutcome> Uarts;
};

// The card library must be bound.
TOutcome RunCommand(const TRequest &request);

// "Knihovna karty neodpověděla do 60 s (OX952_MemRead)": a call into the card library that did
// not return within --timeout, whose host was ended; exit status 8.
TOutcome CallTimedOut(std::chrono::milliseconds timeout, const std::string &function);
