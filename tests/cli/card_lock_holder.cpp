// Holds the tests' lock for the cards (CardLock.h, TestCardLock.h), as another program of the
// project would: takes it, waiting up to WAIT seconds (default 60), prints "held" once it has it,
// and keeps it for SECONDS (default 120) or until it is killed; with `operation`, in the middle of
// a card operation, so that a kill leaves its mark: WORK (a mark's letter, CardLock.h; default W,
// a write) on the card of library index INDEX (default 0) and serial number SERIAL (default none);
// with `complete` after them, the operation completes at once, setting the card's routing. After
// "held" it prints what the lock told it, a line each: "told SERIAL WORK" for a mark another
// program left, "not kept REASON" where it cannot keep marks.
//   card_lock_holder [SECONDS [WAIT [operation [WORK [INDEX [SERIAL [complete]]]]]]]

#include "CardLock.h"
#include "TestCardLock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
    const int wait = argc > 2 ? std::atoi(argv[2]) : 60;
    platform::UseTestCardLock();
    const platform::TCardLock lock{std::chrono::seconds(wait)};
    if (!lock.Held()) {
        std::fprintf(stderr, "card_lock_holder: %s\n",
                     lock.Outcome() == platform::TCardLock::TOutcome::Busy ? "busy"
                                                                           : lock.Error().c_str());
        return 1;
    }
    std::unique_ptr<platform::TCardLock::TOperation> operation;
    if (argc > 3 && std::strcmp(argv[3], "operation") == 0) {
        const auto work = static_cast<platform::TCardLock::TWork>(argc > 4 ? argv[4][0] : 'W');
        const platform::TCardLock::TCard card{
            argc > 6 ? argv[6] : "", argc > 5 ? static_cast<uint32_t>(std::atoi(argv[5])) : 0u};
        operation = std::make_unique<platform::TCardLock::TOperation>(card, work);
        if (argc > 7 && std::strcmp(argv[7], "complete") == 0)
            operation->Complete(true);
    }
    std::printf("held\n");
    for (const platform::TCardLock::TMark &mark : platform::TCardLock::TakeInterruptedNotice())
        std::printf("told %s %c\n", mark.Card.Serial.c_str(), static_cast<char>(mark.Work));
    if (const std::string reason = platform::TCardLock::TakeMarkFailureNotice(); !reason.empty())
        std::printf("not kept %s\n", reason.c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}
