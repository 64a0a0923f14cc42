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
//
// Beside the lock lie the marks of card operations under way, which outlive the programs that
// made them: a program that ends between a card's opening and its closing leaves its mark, naming
// the card and the operation, until a later operation sets that card's routing again. Linux keeps
// them in a folder every user may write in (CardLock_posix.cpp), Windows in a file under
// ProgramData every user may modify (CardLock_win32.cpp).

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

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
    // Where the marks live, for messages and tests.
    static std::string MarksName();

    // What was under way on a card. The letters are the marks' own, read by every build.
    enum class TWork : char
    {
        Read = 'R',
        Write = 'W',
        EepromReload = 'L',
        EepromStore = 'S',
        Restart = 'X',
    };

    // A card as a mark names it: by its serial number, or by its library index where the card has
    // none.
    struct TCard
    {
        std::string Serial;
        uint32_t Index = 0;
    };

    // An operation another program left unfinished.
    struct TMark
    {
        TCard Card;
        TWork Work = TWork::Read;
    };

    // Marks a card operation under way while it lives, made while the lock is held (without the
    // lock it marks nothing). Ended without Complete, the mark stays, as after a kill.
    class TOperation
    {
    public:
        TOperation(const TCard &card, TWork work);
        ~TOperation() = default;
        TOperation(const TOperation &) = delete;
        TOperation &operator=(const TOperation &) = delete;
        // The operation ended as it should: its own mark goes; with `setsRouting` (the card's
        // routing was set anew) every mark of the card goes, whoever left it.
        void Complete(bool setsRouting);

    private:
        TCard card;
        uint64_t generation = 0; // its mark's; 0: it made none
    };

    // The marks of other programs found since the last call, each told once per run; a mark this
    // process left is never among them.
    static std::vector<TMark> TakeInterruptedNotice();
    // Every mark left now, whoever left it, told or not; while the lock is held (else none). For
    // the tests.
    static std::vector<TMark> LiveMarks();
    // Once per run, where marks cannot be kept (read or written) here: why. Empty otherwise.
    static std::string TakeMarkFailureNotice();

    // For the tests only (TestCardLock.h): the lock in `folder` instead of the PC's, so that tests
    // never meet each other or a real program. Linux: the lock file in that folder; Windows: a
    // mutex named after it. The marks lie in its folder "marks". No program calls it, so no user
    // can move the lock.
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
