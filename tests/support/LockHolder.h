#pragma once

// The lock for the PC's cards held by another program (card_lock_holder) while the object lives.

#include "ChildRun.h"
#include "ScratchDirectory.h"

#include <memory>
#include <string>
#include <vector>

class TLockHolder
{
public:
    // Starts the holder and waits until it has the lock (up to a minute); `inOperation`: it
    // holds it in the middle of a card operation, so that Kill leaves the operation's mark.
    explicit TLockHolder(bool inOperation = false);
    // In the middle of an operation card_lock_holder's arguments after "operation" name: WORK,
    // INDEX, SERIAL.
    explicit TLockHolder(const std::vector<std::string> &operation);
    ~TLockHolder();
    TLockHolder(const TLockHolder &) = delete;
    TLockHolder &operator=(const TLockHolder &) = delete;

    bool Held() const { return held; }
    // Kills the holder, lock and all, as a crash would.
    void Kill();

private:
    TScratchDirectory folder;
    std::unique_ptr<TRunningChild> holder;
    bool held = false;
};
