#pragma once

// --timeout: a call into the card library that has not returned after the time given ends the
// program. The call itself cannot be stopped (it runs in the library, on the main thread), so a
// thread of its own watches it, says which call did not return, and ends the process with exit
// status 8; the lock for the PC's cards goes with the process.

#include "Commands.h"
#include "zavel_ox952.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class TCallWatch : public zavel_ox952::TCallObserver
{
public:
    // Watches every call into the library from here on, until destroyed; a zero `timeout`
    // watches nothing. The command and --json shape what is written when a call overruns.
    TCallWatch(std::chrono::milliseconds timeout, std::optional<TCommand> command, bool json);
    ~TCallWatch() override;
    TCallWatch(const TCallWatch &) = delete;
    TCallWatch &operator=(const TCallWatch &) = delete;

    void CallBegins(const char *function) override;
    void CallEnded() override;

private:
    void Watch();
    [[noreturn]] void Overran(const std::string &function);

    const std::chrono::milliseconds timeout;
    const std::optional<TCommand> command;
    const bool json;
    std::mutex mutex;
    std::condition_variable changed;
    const char *function = nullptr; // the call running, if any
    std::chrono::steady_clock::time_point began;
    unsigned long long calls = 0;
    bool ending = false;
    std::thread watcher;
};

// "Knihovna karty neodpověděla do 60 s (OX952_MemRead)", with --json its JSON error; exit
// status 8.
TOutcome CallTimedOut(std::chrono::milliseconds timeout, const std::string &function);
