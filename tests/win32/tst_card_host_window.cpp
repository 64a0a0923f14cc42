// The Win32 window over the card host, as the program runs it: the built simulated ZAVEL_OX952.DLL
// in the built host, both beside this test, which runs from a folder of its own with them as a
// package has them (scripts/wine-steps.sh). What the library does there (a hang, a slow call, a
// fault or an exit nothing survives) never ends the window, never freezes it and is told in its
// box; and nothing reaches the form in the middle of a handler. The window is driven and read
// through its controls' messages alone, some of them sent from another thread as the desktop
// sends them; its boxes are read and closed by a watcher (TBoxCloser).

#include "CardLock.h"
#include "Form1Window.h"
#include "LibraryFailureText.h"
#include "ProcessEnvironment.h"
#include "ScratchDirectory.h"
#include "TestCardLock.h"
#include "Utf16.h"
#include "WindowProbe.h"
#include "card_host.h"
#include "zavel_ox952.h"

#include <doctest.h>

#include <commctrl.h>
#include <windows.h>
#include <windowsx.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using zavel_ox952::TBindFailure;
using zavel_ox952::TBindFailureKind;

const std::string OneCard = "card 0x0401 bus=1 slot=2 serial=SN-A\n"
                            "routing 3 4 1 2 0 0\n";

const std::string LibraryErrorStatus = "Chyba knihovny Zavel_OX952";

// A card operation a case before left interrupted (its library's process ended in it) would be
// told in a box of the next window: none is left over for it.
void RemoveMarks()
{
    std::filesystem::remove_all(std::filesystem::u8path(platform::TCardLock::MarksName()));
}

// The simulated library the host loads, told what to do by `scenario`, with its state and trace
// in a folder of the case's own; bound through a host of its own, which goes at the case's end.
class THostedLibrary
{
public:
    explicit THostedLibrary(const std::string &scenario, milliseconds callTimeout = 60s)
    {
        platform::UseTestCardLock();
        RemoveMarks();
        const std::filesystem::path root = folder.Path();
        std::ofstream(root / "cards.scenario") << scenario;
        SetVariable("ZAVEL_OX952_SIM_SCENARIO", (root / "cards.scenario").u8string());
        SetVariable("ZAVEL_OX952_SIM_STATE", (root / "cards.state").u8string());
        SetVariable("ZAVEL_OX952_SIM_TRACE", (root / "calls.trace").u8string());
        zavel_ox952::SetCallTimeout(callTimeout);
    }
    ~THostedLibrary()
    {
        zavel_ox952::Unbind();
        zavel_ox952::ForgetCardHost();
        zavel_ox952::SetCallTimeout(60s);
        RemoveMarks();
        // The window's end posts WM_QUIT, which would stop the next window's pumping at once.
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    THostedLibrary(const THostedLibrary &) = delete;
    THostedLibrary &operator=(const THostedLibrary &) = delete;

    // What the binding says of the library it bound: the start of any later failure of it.
    TBindFailure Bind()
    {
        TBindFailure bound;
        REQUIRE_MESSAGE(zavel_ox952::BindHostedLibrary(bound), bound.Error);
        return bound;
    }

private:
    TScratchDirectory folder;
};

std::string Status(const TForm1Window &window)
{
    return Narrow(StatusOf(window.Control("StatusBar1")));
}

int Cards(const TForm1Window &window)
{
    return ComboBox_GetCount(window.Control("ComboBox7"));
}

const TFormOutcome &Outcome(TForm1Window &window)
{
    return window.Form().LastOutcome();
}

// The first paragraph of a box's text.
std::string Head(const std::string &text)
{
    return text.substr(0, text.find("\n\n"));
}

// The status bar's text as another thread reads it, with the window given `limit` to answer;
// none where it did not. A message that timed out is still answered later, so the text goes to a
// buffer that outlives every such message.
std::optional<std::string> StatusFromAnotherThread(HWND bar, UINT limit)
{
    static wchar_t text[512];
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(bar, SB_GETTEXTLENGTHW, 0, 0, SMTO_NORMAL, limit, &length) ||
        LOWORD(length) >= std::size(text))
        return std::nullopt;
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                             limit, &copied))
        return std::nullopt;
    return Narrow(std::wstring(text, LOWORD(copied)));
}

BOOL CALLBACK CollectMainWindow(HWND window, LPARAM data)
{
    if (ClassOf(window) == L"VLM3307QForm1")
        *reinterpret_cast<HWND *>(data) = window;
    return TRUE;
}

// The main window a thread has made, or none yet.
HWND MainWindowOf(DWORD thread)
{
    HWND found = nullptr;
    EnumThreadWindows(thread, CollectMainWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::atomic<int> ticks{0};
VOID CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD)
{
    ++ticks;
}

// The main window as it is destroyed, while its status bar is still there: what the bar says, and
// whether a handler was running.
struct TAtDestroy
{
    bool Destroyed = false;
    std::string Status;
    bool Busy = false;
};
TAtDestroy atDestroy;
TForm1Window *watched = nullptr;

LRESULT CALLBACK NoteDestroy(int code, WPARAM wParam, LPARAM lParam)
{
    const auto *message = reinterpret_cast<const CWPSTRUCT *>(lParam);
    if (code == HC_ACTION && watched && message->hwnd == watched->Handle() &&
        message->message == WM_DESTROY) {
        atDestroy.Destroyed = true;
        atDestroy.Status = Status(*watched);
        atDestroy.Busy = watched->Form().Busy();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Wine's ntdll names its version; Windows' has no such export.
bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace

// Discovery that never returns: the window is shown after about two seconds, saying what it waits
// for; at the deadline the host is ended, and the window lives on without cards and says why.
TEST_CASE("a discovery that never returns: the window is shown saying what it waits for, then "
          "lives on without cards and tells the deadline in a box")
{
    THostedLibrary library(OneCard + "hang MemRead call=3\n", 4s);
    TBindFailure timedOut = library.Bind();
    timedOut.Kind = TBindFailureKind::LibraryTimeout;
    timedOut.Function = "OX952_MemRead";
    timedOut.TimeoutMilliseconds = 4000;

    // Looked at from another thread while discovery runs: whether the window is on screen, and its
    // status as it answers a message for it.
    struct TGlimpse
    {
        bool Visible = false;
        std::optional<std::string> Status;
    };
    std::vector<TGlimpse> glimpses;
    std::atomic<bool> made{false};
    const DWORD thread = GetCurrentThreadId();
    std::thread watcher([&] {
        while (!made) {
            if (HWND window = MainWindowOf(thread)) {
                const bool visible = IsWindowVisible(window);
                glimpses.push_back(
                    {visible,
                     StatusFromAnotherThread(
                         FindWindowExW(window, nullptr, STATUSCLASSNAMEW, nullptr), 1000)});
            }
            Sleep(100);
        }
    });
    TBoxCloser closer;
    const steady_clock::time_point began = steady_clock::now();
    TForm1Window window;
    const milliseconds took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - began);
    made = true;
    watcher.join();

    const std::string waiting = TForm1::WaitingText("OX952_MemRead");
    bool shownWaiting = false;
    for (const TGlimpse &glimpse : glimpses)
        shownWaiting = shownWaiting || (glimpse.Visible && glimpse.Status == waiting);
    CHECK_MESSAGE(shownWaiting, glimpses.size(), " glimpses, the last: ",
                  glimpses.empty() ? "" : glimpses.back().Status.value_or("(no answer)"));
    CHECK_MESSAGE(took >= 4s, took.count(), " ms");
    // Well under the 60 s a call has without a limit set, with room for an emulated processor.
    CHECK_MESSAGE(took < 45s, took.count(), " ms");
    CHECK(Status(window) == LibraryErrorStatus);
    CHECK(Cards(window) == 0);
    REQUIRE(Outcome(window).CallFailure.has_value());
    CHECK(Outcome(window).CallFailure->Failure.Kind == TBindFailureKind::LibraryTimeout);
    CHECK(Outcome(window).CallFailure->Failure.Function == "OX952_MemRead");
    CHECK(closer.Seen().empty());

    // The box comes once the window is shown, owned by it.
    window.Show();
    const std::vector<TSeenBox> seen = closer.Seen();
    REQUIRE(seen.size() == 1u);
    CHECK(seen[0].Message == LibraryFailureText(timedOut));
    CHECK(seen[0].Owner == window.Handle());

    // The window goes on; the library is called no more, and nothing is told again.
    SendMessageW(window.Control("Button1"), BM_CLICK, 0, 0);
    CHECK(Status(window) == LibraryErrorStatus);
    CHECK(closer.Seen().size() == 1u);
    CHECK(IsWindowVisible(window.Handle()));
}

// A slow read: the window keeps answering (another thread's messages, its timers), says what it
// waits for, and a close asked for meanwhile waits until the read has ended.
TEST_CASE("a slow call: the window keeps answering, says what it waits for, and a close asked for "
          "meanwhile waits until the call has ended")
{
    // Discovery makes 1025 reads; the routing's six after them are slow.
    THostedLibrary library(OneCard + "slow MemRead from=1026 ms=700\n");
    library.Bind();
    TBoxCloser closer;
    TForm1Window window;
    window.Show();
    REQUIRE(Status(window) == "Ok");
    REQUIRE(Cards(window) == 1);

    // Sent from another thread once the status says the read is waited for, as the desktop sends
    // them: a message that only asks for an answer, then the close.
    const HWND handle = window.Handle();
    const HWND bar = window.Control("StatusBar1");
    struct TDuringCall
    {
        bool Waiting = false;
        bool Answered = false;
        milliseconds AnsweredIn{-1};
        bool CloseAnswered = false;
        bool OpenAfterClose = false;
        std::optional<std::string> StatusAfterClose;
    } during;
    std::atomic<bool> clicked{false};
    std::thread desktop([&] {
        const std::string waiting = TForm1::WaitingText("OX952_MemRead");
        while (!clicked && !during.Waiting) {
            during.Waiting = StatusFromAnotherThread(bar, 1000) == waiting;
            Sleep(20);
        }
        if (!during.Waiting)
            return;
        DWORD_PTR result = 0;
        const steady_clock::time_point sent = steady_clock::now();
        during.Answered = SendMessageTimeoutW(handle, WM_NULL, 0, 0, SMTO_NORMAL, 500, &result);
        during.AnsweredIn = std::chrono::duration_cast<milliseconds>(steady_clock::now() - sent);
        during.CloseAnswered =
            SendMessageTimeoutW(handle, WM_CLOSE, 0, 0, SMTO_NORMAL, 500, &result);
        during.OpenAfterClose = IsWindow(handle) && IsWindowVisible(handle);
        during.StatusAfterClose = StatusFromAnotherThread(bar, 500);
    });

    ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, CountTick);
    watched = &window;
    atDestroy = {};
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, NoteDestroy, nullptr, GetCurrentThreadId());
    const steady_clock::time_point began = steady_clock::now();
    SendMessageW(window.Control("Button1"), BM_CLICK, 0, 0);
    const milliseconds took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - began);
    const int ticked = ticks;
    clicked = true;
    desktop.join();
    UnhookWindowsHookEx(hook);
    watched = nullptr;
    KillTimer(nullptr, timer);

    CHECK_MESSAGE(took >= 6 * 700ms, took.count(), " ms");
    CHECK(during.Waiting);
    CHECK_MESSAGE(during.Answered, "WM_NULL unanswered for ", during.AnsweredIn.count(), " ms");
    CHECK(during.CloseAnswered);
    // A timer of 50 ms over the read's 4.2 s.
    CHECK_MESSAGE(ticked >= 10, ticked, " ticks in ", took.count(), " ms");
    // The close was taken, and left for later: the window still there, still waiting.
    CHECK(during.OpenAfterClose);
    CHECK(during.StatusAfterClose == TForm1::WaitingText("OX952_MemRead"));
    // The read ended whole, and only then did the window close.
    CHECK(Outcome(window).Kind == TOutcomeKind::Done);
    CHECK(Outcome(window).Status == "Aktuální nastavení načteno");
    CHECK(atDestroy.Destroyed);
    CHECK(atDestroy.Status == "Aktuální nastavení načteno");
    CHECK_FALSE(atDestroy.Busy);
    CHECK_FALSE(IsWindow(handle));
    CHECK(closer.Seen().empty());
}

namespace {

// A library whose process ends in the middle of a call, by a fault nothing in it survives or by
// its own exit. The second Open is the read's, after discovery's.
struct TProcessEnd
{
    const char *Name;
    const char *Line;       // the scenario's
    uint32_t ExceptionCode; // the exception that ends the host; 0 for the library's own exit
    uint32_t ExitStatus;    // for an exit
};

const TProcessEnd ProcessEnds[] = {
    {"access violation", "fault Open kind=access-violation call=2", 0xC0000005, 0},
    {"stack overflow", "fault Open kind=stack-overflow call=2", 0xC00000FD, 0},
    {"fail-fast", "fault Open kind=fail-fast call=2", 0xC0000409, 0},
    {"exit with a status", "exit Open status=4 call=2", 0, 4},
};

// How a row's end is to be told: as the library's own exit with its status, or by the exception.
// Wine ends a process whose stack overflowed at once, without its exception, with status 0.
struct TToldEnd
{
    bool EndedProcess = false;
    uint32_t ExitStatus = 0;
};

TToldEnd ExpectedEnd(const TProcessEnd &end, const TBindFailure &told)
{
    if (end.ExceptionCode == 0)
        return {true, end.ExitStatus};
    if (std::string(end.Name) == "stack overflow" && UnderWine() && told.LibraryEndedProcess)
        return {true, 0};
    return {};
}

// Under an emulated processor (qemu-i386, VLM_CPU_EMULATED) Windows learns of a faulting
// instruction only what the emulator tells it, and of a fail-fast an illegal instruction: there
// they are some hardware exception.
bool ExceptionAsExpected(const TProcessEnd &end, uint32_t code)
{
    if (std::getenv("VLM_CPU_EMULATED") && std::string(end.Name) != "stack overflow")
        return (code & 0xFF000000u) == 0xC0000000u;
    return code == end.ExceptionCode;
}

} // namespace

TEST_CASE("a library whose process ends in a call: one box, and the window lives on with its card "
          "and calls it no more")
{
    for (const TProcessEnd &end : ProcessEnds) {
        SUBCASE(end.Name)
        {
            THostedLibrary library(OneCard + end.Line + "\n");
            const TBindFailure bound = library.Bind();
            TBoxCloser closer;
            TForm1Window window;
            window.Show();
            CHECK(Cards(window) == 1);
            CHECK(closer.Seen().empty());

            SendMessageW(window.Control("Button1"), BM_CLICK, 0, 0);
            const std::vector<TSeenBox> seen = closer.Seen();
            CHECK(seen.size() == 1u);
            const std::string box = seen.empty() ? "" : seen[0].Message;
            INFO(box);
            CHECK((!seen.empty() && seen[0].Owner == window.Handle()));
            CHECK(Status(window) == LibraryErrorStatus);
            CHECK(Outcome(window).CallFailure.has_value());
            const TBindFailure told =
                Outcome(window).CallFailure ? Outcome(window).CallFailure->Failure : TBindFailure{};
            CHECK(told.Kind == TBindFailureKind::LibraryFault);
            CHECK(told.Function == "OX952_Open");
            const TToldEnd ended = ExpectedEnd(end, told);
            CHECK_MESSAGE(told.LibraryEndedProcess == ended.EndedProcess, told.Error);
            if (ended.EndedProcess)
                CHECK_MESSAGE(told.ProcessExitStatus == ended.ExitStatus, told.Error);
            else
                CHECK_MESSAGE(ExceptionAsExpected(end, told.ExceptionCode), told.Error);
            // The box says what the program's text makes of that end; it begins as a fault or an
            // exit in the read's Open is told, whatever the system's words after.
            CHECK(box == LibraryFailureText(told));
            TBindFailure expected = bound;
            expected.Kind = TBindFailureKind::LibraryFault;
            expected.Function = "OX952_Open";
            expected.LibraryEndedProcess = ended.EndedProcess;
            expected.ProcessExitStatus = ended.ExitStatus;
            CHECK(Head(box) == Head(LibraryFailureText(expected)));

            // The read's mark stays for the next program, which this one is not: the buttons
            // below tell nothing of it.
            {
                const platform::TCardLock lock(0ms);
                const std::vector<platform::TCardLock::TMark> marks =
                    platform::TCardLock::LiveMarks();
                CHECK(marks.size() == 1u);
                for (const platform::TCardLock::TMark &mark : marks) {
                    CHECK(mark.Card.Serial == "SN-A");
                    CHECK(mark.Work == platform::TCardLock::TWork::Read);
                }
            }
            // The window lives on, its card listed, the library called no more.
            for (const char *button : {"Button1", "Button2", "Button4", "Button5", "Button6"})
                SendMessageW(window.Control(button), BM_CLICK, 0, 0);
            CHECK(closer.Seen().size() == seen.size());
            CHECK(Status(window) == LibraryErrorStatus);
            CHECK(Cards(window) == 1);
            CHECK(IsWindowVisible(window.Handle()));
        }
    }
}
