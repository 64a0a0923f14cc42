#pragma once

// The one lock for the PC's cards, shared by every program of the project (both windows, the
// command line, 32- and 64-bit builds), so that no two of them ever work on a card at the same
// time. On Windows it is the named mutex Global\VLM3307Q-UART-cards, which every local user may
// wait on and release; on Linux an flock on /run/lock/vlm3307q-uart-cards.lock (or
// /var/lock/... where /run/lock is missing), a file every user may open.
//
// A guard holds the lock while it lives. Guards nest within a process: one made while the process
// already holds the lock holds it at once, and only the outermost lets it go. Every card call runs
// on one thread, so the nesting needs no lock of its own.

#include <chrono>
#include <string>

namespace platform {

class TCardLock
{
public:
    enum class TOutcome
    {
        Held,   // the lock is this process's until the guard ends
        Busy,   // another program kept it for the whole wait
        Failed, // it cannot be had at all; Error() says why
    };

    // Waits up to `wait` for the lock (0: takes it only if free now).
    explicit TCardLock(std::chrono::milliseconds wait);
    ~TCardLock();
    TCardLock(const TCardLock &) = delete;
    TCardLock &operator=(const TCardLock &) = delete;

    TOutcome Outcome() const { return outcome; }
    bool Held() const { return outcome == TOutcome::Held; }
    // Why the lock cannot be had, for a Failed outcome.
    const std::string &Error() const { return error; }

    // Where the lock lives, for messages and tests.
    static std::string Name();

    // Marks a card operation under way while it lives, in a place that outlives the program
    // (Linux: the lock file; Windows: a file under ProgramData every user may write), so that a
    // program that ends in the middle leaves the mark for the next holder to find. Made while the
    // lock is held.
    class TOperation
    {
    public:
        TOperation();
        ~TOperation();
        TOperation(const TOperation &) = delete;
        TOperation &operator=(const TOperation &) = delete;
        // The operation did not end as it should (the card library's process ended between the
        // card's opening and its closing): the mark stays for the next holder, as after a kill.
        void Keep() { kept = true; }

    private:
        bool marked;
        bool kept = false;
    };
    // True once after this process took the lock from a holder that ended in the middle of a
    // card operation; the mark is cleared when found, so the next program is not told again.
    static bool TakeInterruptedNotice();

    // For the tests only (TestCardLock.h): the lock in `folder` instead of the PC's, so that tests
    // never meet each other or a real program. Linux: the lock file in that folder; Windows: a
    // mutex named after it. No program calls it, so no user can move the lock.
    static void UseTestFolder(const std::string &folder);
    // For the tests only (Linux): `hook` runs once, the next time the lock file has been opened
    // and is not yet locked.
    using TTestHook = void (*)();
    static void SetTestHookBeforeLock(TTestHook hook);

private:
    TOutcome outcome = TOutcome::Failed;
    std::string error;
};

} // namespace platform
