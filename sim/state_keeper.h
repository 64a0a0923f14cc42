#pragma once

// Keeps the simulated cards' state in a state file (state_file.h) that every program using the
// simulated library shares, as programs share one card in a real PC. Each change is made under
// an advisory lock on "<state>.lock", to the state as last kept, and kept before the lock is let
// go, so two programs' changes both survive. A card a program has open holds byte 1 + index of
// that lock file, so another program opening it at the same time is seen. A state file that cannot
// be used is set aside under a name of its own, "<state>.bad-<date>-<time>", never overwritten.

#include "card_model.h"
#include "file_system.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class TStateKeeper : public TKeeper
{
public:
    using TReport = std::function<void(const std::string &line)>;

    TStateKeeper(std::string path, TReport report);

    // Refresh, returning what it has to report instead of reporting it.
    std::vector<std::string> Load(TMachine &machine);

    void Refresh(TMachine &machine) override;
    void Change(TMachine &machine, const std::function<void()> &change) override;
    bool Claim(uint32_t card) override;
    void LetGo(uint32_t card) override;

private:
    // Applies the state file to the machine, setting it aside if it cannot be used. Returns the
    // text applied ("" if none); `blocked` is set when the path must not be written.
    std::string ReadKept(TMachine &machine, std::vector<std::string> &lines, std::string &blocked);
    std::string SetAside(const std::string &reason, std::string &blocked);
    // Reports a failure to keep the state, the first time only.
    void NotSaved(const std::string &error, std::vector<std::string> &lines);

    std::string path;
    TReport report;
    std::map<uint32_t, std::unique_ptr<TByteLock>> claims;
    bool failureReported = false;
};

} // namespace sim
