// A holder killed in the middle of a card operation leaves its mark; the Win32 window that takes
// the lock next says so once, in a box over itself, and goes on.

#include "Form1Window.h"
#include "LockHolder.h"
#include "SimFixture.h"
#include "Utf16.h"
#include "WindowProbe.h"

#include <doctest.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string Warning =
    "Předchozí program skončil uprostřed práce s kartou. Zkontrolujte nastavení karty.";

struct TSeenBox
{
    std::string Message;
    HWND Owner = nullptr;
};

// Closes with its OK every message box of this thread's windows while it lives, noting what each
// said and which window owned it.
class TBoxCloser
{
public:
    TBoxCloser() : thread(GetCurrentThreadId()), watcher([this] { Watch(); }) {}
    ~TBoxCloser()
    {
        stop = true;
        watcher.join();
    }

    std::vector<TSeenBox> Seen()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return seen;
    }

private:
    static BOOL CALLBACK Collect(HWND window, LPARAM data)
    {
        if (ClassOf(window) == L"#32770" && IsWindowVisible(window))
            reinterpret_cast<std::vector<HWND> *>(data)->push_back(window);
        return TRUE;
    }

    void Watch()
    {
        std::vector<HWND> closed;
        while (!stop) {
            std::vector<HWND> boxes;
            EnumThreadWindows(thread, Collect, reinterpret_cast<LPARAM>(&boxes));
            for (HWND box : boxes) {
                if (std::find(closed.begin(), closed.end(), box) != closed.end())
                    continue;
                closed.push_back(box);
                std::string message;
                for (HWND child = GetWindow(box, GW_CHILD); child;
                     child = GetWindow(child, GW_HWNDNEXT))
                    if (ClassOf(child) == L"Static" &&
                        Narrow(TextOf(child)).size() > message.size())
                        message = Narrow(TextOf(child));
                {
                    const std::lock_guard<std::mutex> guard(mutex);
                    seen.push_back({message, GetWindow(box, GW_OWNER)});
                }
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
            }
            Sleep(20);
        }
    }

    DWORD thread;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<TSeenBox> seen;
    std::thread watcher;
};

std::string StatusOf(const TForm1Window &window)
{
    return Narrow(TextOf(FindWindowExW(window.Handle(), nullptr, STATUSCLASSNAMEW, nullptr)));
}

} // namespace

TEST_CASE("a holder killed in the middle of a card operation: the window says so once, and goes on")
{
    fixture::UseMachine(sim::DefaultMachine());
    {
        TLockHolder holder(true);
        REQUIRE(holder.Held());
        holder.Kill();
    }
    TBoxCloser closer;
    {
        TForm1Window window;
        window.Show();
        const std::vector<TSeenBox> seen = closer.Seen();
        REQUIRE(seen.size() == 1u);
        CHECK(seen[0].Message == Warning);
        CHECK(seen[0].Owner == window.Handle());
        // Discovery went on: the cards are listed.
        CHECK(StatusOf(window) == "Ok");

        // A button that takes the lock after another killed holder: the box follows it.
        {
            TLockHolder holder(true);
            REQUIRE(holder.Held());
            holder.Kill();
        }
        SendMessageW(window.Control("Button1"), BM_CLICK, 0, 0);
        REQUIRE(closer.Seen().size() == 2u);
        CHECK(closer.Seen()[1].Message == Warning);
        CHECK(StatusOf(window) == "Aktuální nastavení načteno");
    }
    // Told once: the next window shows no box.
    TForm1Window next;
    next.Show();
    CHECK(closer.Seen().size() == 2u);
}
