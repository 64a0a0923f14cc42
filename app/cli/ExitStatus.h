#pragma once

// What the command line's exit status tells a script.
namespace exit_status {
constexpr int Done = 0;
constexpr int LibraryError = 1;   // the card library reported a failure
constexpr int UsageError = 2;     // nothing was touched
constexpr int RoutingRefused = 3; // a conflict or an incomplete routing; nothing was written
constexpr int NoSuchCard = 4;     // no card of the model, or not the one asked for
constexpr int LibraryUnbound = 5; // the card library could not be bound
constexpr int CardBusy = 6;       // another program held the cards' lock for the whole --wait
constexpr int CardLockFailed = 7; // the cards' lock cannot be had at all; nothing was touched
constexpr int LibraryTimeout = 8; // a call into the card library did not return within --timeout
constexpr int InternalError = 9;  // a fault of the program itself
} // namespace exit_status
