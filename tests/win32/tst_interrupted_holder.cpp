// A holder killed in the middle of a card operation leaves its mark, naming the card and the
// operation; the Win32 window that takes the lock next says so once in its run, in a box over
// itself, and goes on. The mark stays until an operation sets that card's routing again. A mark
// file nobody may write leaves the lock working, told once.

#include "CardLock.h"
#include "Form1Window.h"
#include "LockHolder.h"
#include "SimFixture.h"
#include "Utf16.h"
#include "WindowProbe.h"

#include <doctest.h>

#include <commctrl.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The default machine's cards of the model: SIM-0001 at index 1 (list position 0), SIM-0002 at 2.
const std::string FirstCardStore = "Předchozí program skončil uprostřed práce s kartou SIM-0001 "
                                   "(zápis do EEPROM). Zkontrolujte nastavení karty.";
const std::string SecondCardRestart = "Předchozí program skončil uprostřed práce s kartou "
                                      "SIM-0002 (restart karty). Zkontrolujte nastavení karty.";

// The marks left now, as the next program finds them: each as serial and operation.
std::vector<std::string> MarksLeft()
{
    const platform::TCardLock lock(std::chrono::seconds(10));
    std::vector<std::string> left;
    for (const platform::TCardLock::TMark &mark : platform::TCardLock::LiveMarks())
        left.push_back(mark.Card.Serial + " " + static_cast<char>(mark.Work));
    return left;
}

// No marks: none from another case, and none left for the next, a read-only file included.
void RemoveMarks()
{
    const std::filesystem::path marks = std::filesystem::u8path(platform::TCardLock::MarksName());
    SetFileAttributesW((marks / "card-operation.marks").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(marks);
}

void KillHolderIn(const std::vector<std::string> &operation)
{
    TLockHolder holder(operation);
    REQUIRE(holder.Held());
    holder.Kill();
}

std::string StatusOf(const TForm1Window &window)
{
    return Narrow(TextOf(FindWindowExW(window.Handle(), nullptr, STATUSCLASSNAMEW, nullptr)));
}

} // namespace

TEST_CASE("a holder killed in the middle of a card operation: the window says so once per run, "
          "and the mark stays until its card is written")
{
    fixture::UseMachine(sim::DefaultMachine());
    RemoveMarks();
    KillHolderIn({"S", "1", "SIM-0001"});
    TBoxCloser closer;
    {
        TForm1Window window;
        window.Show();
        const std::vector<TSeenBox> seen = closer.Seen();
        REQUIRE(seen.size() == 1u);
        CHECK(seen[0].Message == FirstCardStore);
        CHECK(seen[0].Owner == window.Handle());
        // Discovery went on: the cards are listed.
        CHECK(StatusOf(window) == "Ok");

        // A button that takes the lock after another killed holder: the box follows it.
        KillHolderIn({"X", "2", "SIM-0002"});
        SendMessageW(window.Control("Button1"), BM_CLICK, 0, 0);
        REQUIRE(closer.Seen().size() == 2u);
        CHECK(closer.Seen()[1].Message == SecondCardRestart);
        CHECK(StatusOf(window) == "Aktuální nastavení načteno");
        CHECK(MarksLeft() == std::vector<std::string>{"SIM-0001 S", "SIM-0002 X"});

        // A write to the first card ends its mark alone, and tells nothing more.
        SendMessageW(window.Control("Button2"), BM_CLICK, 0, 0);
        CHECK(StatusOf(window) == "Aktuální nastavení zapsáno");
        CHECK(MarksLeft() == std::vector<std::string>{"SIM-0002 X"});
        CHECK(closer.Seen().size() == 2u);
    }
    // Told once in the run: the next window shows no box.
    TForm1Window next;
    next.Show();
    CHECK(closer.Seen().size() == 2u);
    RemoveMarks();
}

// Any user may set the mark file read-only; the lock is the PC's all the same.
TEST_CASE("a mark file nobody may write: the window works and says once that marks cannot be kept")
{
    fixture::UseMachine(sim::DefaultMachine());
    const std::filesystem::path marks = std::filesystem::u8path(platform::TCardLock::MarksName());
    RemoveMarks();
    {
        const platform::TCardLock lock(std::chrono::seconds(10));
        REQUIRE(lock.Held());
    }
    const std::filesystem::path file = marks / "card-operation.marks";
    REQUIRE(SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    TBoxCloser closer;
    {
        TForm1Window window;
        window.Show();
        // Told by discovery's outcome, which the window shows in its box (the case above); the
        // closer closes it. No handler after it tells it again.
        CHECK(window.Form().LastOutcome().Warning.rfind(
                  "Přerušení práce s kartou nelze zaznamenat: " + file.u8string() + ": ", 0) == 0);
        CHECK(StatusOf(window) == "Ok");
        for (const char *button : {"Button1", "Button2", "Button6"}) {
            CAPTURE(button);
            SendMessageW(window.Control(button), BM_CLICK, 0, 0);
            CHECK(window.Form().LastOutcome().Kind == TOutcomeKind::Done);
            CHECK(window.Form().LastOutcome().Warning == "");
        }
        CHECK(StatusOf(window) == "Karta restartována");
    }
    RemoveMarks();
}
