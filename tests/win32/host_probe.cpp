// The window's program started as a user starts it, seen from outside its processes, for the card
// host it starts to load the card library (tests/e2e/wow64_host.sh):
//
//   host_probe window PROGRAM HOST_BITS [--end-first] CARD...
// starts PROGRAM from its folder and finds its window by the caption: exactly one main window, no
// second one a little later, and no box. The window is PROGRAM's own process, which is not a
// 32-bit process on 64-bit Windows (IsWow64Process), and the only process PROGRAM started is the
// card host of HOST_BITS, vlm3307q-card-host<HOST_BITS>.exe, a 32-bit process on 64-bit Windows
// exactly when HOST_BITS is 32, which shows no window; no host of the other bitness runs. The
// card list holds exactly CARD..., in order. Then Konec ends the program with exit status 0, and
// the host with it; or, with --end-first, PROGRAM's process is ended from outside, as Task
// Manager ends it, and the host must end with it.
//
//   host_probe box PROGRAM
// starts PROGRAM from its folder, waits for the one box over its window in PROGRAM's processes,
// prints the box's message (UTF-8), closes the box and ends the program with Konec.
//
// Prints a line "ok: " or "FAIL: " for each check; exits 1 when one failed. VLM_WINDOW_WAIT is
// how many seconds the window may take to show (30 when unset).

#include "ControlIds.h"
#include "Layout.h"
#include "ProcessList.h"
#include "ProcessStart.h"
#include "Utf16.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool failed = false;

void Check(bool ok, const std::string &what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    failed = failed || !ok;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Text(HWND window)
{
    const int length = static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return Narrow(text);
}

std::string ClassOf(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return Narrow(name);
}

// The process and every process it started, and they started, while they run.
std::vector<DWORD> Family(DWORD root)
{
    const std::vector<TProcessEntry> processes = Processes();
    std::vector<DWORD> family{root};
    for (size_t i = 0; i < family.size(); ++i)
        for (const TProcessEntry &entry : processes)
            if (entry.Parent == family[i] && entry.Id != root &&
                std::find(family.begin(), family.end(), entry.Id) == family.end())
                family.push_back(entry.Id);
    return family;
}

struct TTopWindows
{
    std::vector<DWORD> Family;
    std::vector<HWND> Mains;     // the program's main windows, shown
    std::vector<HWND> Boxes;     // message boxes, shown
    std::vector<HWND> ByCaption; // any shown window with the program's caption
    std::vector<DWORD> Showing;  // the processes of the family that show any top-level window
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data)
{
    auto *found = reinterpret_cast<TTopWindows *>(data);
    if (!IsWindowVisible(window))
        return TRUE;
    if (Text(window) == Form1Layout.Caption)
        found->ByCaption.push_back(window);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (std::find(found->Family.begin(), found->Family.end(), process) == found->Family.end())
        return TRUE;
    if (std::find(found->Showing.begin(), found->Showing.end(), process) == found->Showing.end())
        found->Showing.push_back(process);
    const std::string name = ClassOf(window);
    if (name == "VLM3307QForm1")
        found->Mains.push_back(window);
    else if (name == "#32770")
        found->Boxes.push_back(window);
    return TRUE;
}

TTopWindows TopWindows(DWORD root)
{
    TTopWindows found;
    found.Family = Family(root);
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<std::string> CardList(HWND window)
{
    HWND list = GetDlgItem(window, ControlId("ComboBox7"));
    std::vector<std::string> entries;
    const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const int length = static_cast<int>(SendMessageW(list, CB_GETLBTEXTLEN, i, 0));
        std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
        SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(std::max(length, 0)));
        entries.push_back(Narrow(text));
    }
    return entries;
}

// The box's message: its static control with text (the other holds the icon).
std::string BoxMessage(HWND box)
{
    std::string message;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == "Static" && Text(child).size() > message.size())
            message = Text(child);
    return message;
}

bool Ended(HANDLE process, DWORD milliseconds)
{
    return WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
}

struct TStarted
{
    PROCESS_INFORMATION Process{};
    std::string Program;
    std::vector<DWORD> Seen; // processes of the program's found showing its windows

    explicit TStarted(const std::string &program)
        : Process(StartProcess(program, {}).Process), Program(program)
    {}
    ~TStarted()
    {
        if (!Process.hProcess)
            return;
        // Whatever a failed check left running ends here, every process it started included,
        // also when the program itself has ended: the next check starts from nothing.
        std::vector<DWORD> left = Family(Process.dwProcessId);
        for (DWORD id : Seen)
            if (std::find(left.begin(), left.end(), id) == left.end())
                left.push_back(id);
        for (DWORD id : left)
            if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
                TerminateProcess(process, 1);
                CloseHandle(process);
            }
        CloseHandle(Process.hThread);
        CloseHandle(Process.hProcess);
    }
    TStarted(const TStarted &) = delete;
    TStarted &operator=(const TStarted &) = delete;
};

int WindowWaitSeconds()
{
    const char *value = std::getenv("VLM_WINDOW_WAIT");
    return value ? std::max(1, std::atoi(value)) : 30;
}

// Polls until `done` says the windows are there, or the wait is over; the last look either way.
template <typename Done> TTopWindows WaitFor(DWORD root, int seconds, Done done)
{
    TTopWindows windows = TopWindows(root);
    for (int wait = 0; wait < seconds * 10 && !done(windows); ++wait) {
        Sleep(100);
        windows = TopWindows(root);
    }
    return windows;
}

std::string Joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += (text.empty() ? "" : " | ") + line;
    return text;
}

std::string HostName(int bits)
{
    return "vlm3307q-card-host" + std::to_string(bits) + ".exe";
}

// A running process's bitness as the probe sees it: 1 a 32-bit process on 64-bit Windows, 0 not,
// -1 not known.
int Wow64(HANDLE process)
{
    BOOL wow64 = FALSE;
    return process && IsWow64Process(process, &wow64) ? (wow64 ? 1 : 0) : -1;
}

std::string Wow64Text(int wow64)
{
    return wow64 < 0    ? "of no known bitness (IsWow64Process failed)"
           : wow64 == 1 ? "a 32-bit process on 64-bit Windows (IsWow64Process)"
                        : "not a WOW64 process (IsWow64Process)";
}

int Window(const std::string &program, int hostBits, bool endFirst,
           const std::vector<std::string> &cards)
{
    TStarted started(program);
    if (!started.Process.hProcess) {
        Check(false, "starting " + program + ": " + SystemMessage(GetLastError()));
        return 1;
    }
    const DWORD root = started.Process.dwProcessId;
    TTopWindows windows = WaitFor(root, WindowWaitSeconds(),
                                  [](const TTopWindows &found) { return !found.Mains.empty(); });
    if (windows.Mains.empty()) {
        Check(false, "no window with the caption '" + std::string(Form1Layout.Caption) +
                         "' appeared in " + std::to_string(WindowWaitSeconds()) + " s");
        return 1;
    }
    HWND window = windows.Mains.front();
    Check(Text(window) == Form1Layout.Caption,
          "the window is found by its caption '" + std::string(Form1Layout.Caption) + "'");
    DWORD windowProcess = 0;
    GetWindowThreadProcessId(window, &windowProcess);
    started.Seen.push_back(windowProcess);

    // A second start would show its window while the first one is there.
    Sleep(2000);
    windows = TopWindows(root);
    Check(windows.Mains.size() == 1 && windows.ByCaption.size() == 1 && windows.Boxes.empty(),
          "one window of the program, and no box, 2 s after the first: " +
              std::to_string(windows.Mains.size()) + " main, " +
              std::to_string(windows.ByCaption.size()) + " with its caption, " +
              std::to_string(windows.Boxes.size()) + " boxes");

    Check(windowProcess == root && windows.Showing == std::vector<DWORD>{root},
          "the window is shown by the program's own process (" + std::to_string(windowProcess) +
              "), and no other process of it shows a window");
    Check(Wow64(started.Process.hProcess) == 0, "the program's process is " +
                                                    Wow64Text(Wow64(started.Process.hProcess)) +
                                                    ", as the 64-bit program's must be");

    // The program's one child is the host; it starts it at once, so it runs by now.
    const std::string host = HostName(hostBits);
    const std::string otherHost = HostName(hostBits == 64 ? 32 : 64);
    std::vector<std::string> children;
    std::vector<std::string> otherHosts;
    DWORD hostProcess = 0;
    for (const TProcessEntry &entry : Processes()) {
        if (entry.Id != root && std::find(windows.Family.begin(), windows.Family.end(), entry.Id) !=
                                    windows.Family.end()) {
            children.push_back(entry.Name + " (" + std::to_string(entry.Id) + ")");
            if (entry.Parent == root && Lower(entry.Name) == Lower(host))
                hostProcess = entry.Id;
        }
        if (Lower(entry.Name) == Lower(otherHost))
            otherHosts.push_back(entry.Name + " (" + std::to_string(entry.Id) + ")");
    }
    Check(hostProcess != 0 && children.size() == 1,
          "the program started one process, " + host + ": " + Joined(children));
    Check(otherHosts.empty(), "no " + otherHost + " runs: " + Joined(otherHosts));
    HANDLE process = hostProcess ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE,
                                               FALSE, hostProcess)
                                 : nullptr;
    if (hostProcess)
        started.Seen.push_back(hostProcess);
    const int hostWow64 = Wow64(process);
    Check(hostWow64 == (hostBits == 32 ? 1 : 0), "the host's process is " + Wow64Text(hostWow64) +
                                                     ", as a " + std::to_string(hostBits) +
                                                     "-bit host's must be");

    std::vector<std::string> listed = CardList(window);
    for (int wait = 0; wait < 100 && listed.size() < cards.size(); ++wait) {
        Sleep(100);
        listed = CardList(window);
    }
    Check(listed == cards, "the card list: " + Joined(listed));

    if (endFirst) {
        TerminateProcess(started.Process.hProcess, 1);
        Check(Ended(started.Process.hProcess, 10000), "the program's process is ended");
        Check(!IsWindow(window), "the window is gone");
        Check(process && Ended(process, 30000), "the host ends with it, within 30 s");
    } else {
        SendMessageW(GetDlgItem(window, ControlId("Button3")), BM_CLICK, 0, 0);
        Check(Ended(started.Process.hProcess, 30000) && process && Ended(process, 30000),
              "Konec ends the program, and the host with it");
        DWORD exitCode = STILL_ACTIVE;
        GetExitCodeProcess(started.Process.hProcess, &exitCode);
        Check(exitCode == 0, "the program exits 0 (" + std::to_string(exitCode) + ")");
    }
    if (process)
        CloseHandle(process);
    return failed ? 1 : 0;
}

int Box(const std::string &program)
{
    TStarted started(program);
    if (!started.Process.hProcess) {
        Check(false, "starting " + program + ": " + SystemMessage(GetLastError()));
        return 1;
    }
    const DWORD root = started.Process.dwProcessId;
    TTopWindows windows = WaitFor(root, WindowWaitSeconds(), [](const TTopWindows &found) {
        return !found.Boxes.empty() && !found.Mains.empty();
    });
    Sleep(1000);
    windows = TopWindows(root);
    Check(windows.Mains.size() == 1 && windows.Boxes.size() == 1,
          "one window and one box over it: " + std::to_string(windows.Mains.size()) + " main, " +
              std::to_string(windows.Boxes.size()) + " boxes");
    if (windows.Boxes.empty() || windows.Mains.empty())
        return 1;
    HWND box = windows.Boxes.front();
    HWND window = windows.Mains.front();
    DWORD windowProcess = 0;
    GetWindowThreadProcessId(window, &windowProcess);
    started.Seen.push_back(windowProcess);
    Check(GetWindow(box, GW_OWNER) == window, "the box is the window's own");
    std::printf("%s\n", BoxMessage(box).c_str());
    std::fflush(stdout);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    for (int wait = 0; wait < 100 && IsWindow(box); ++wait)
        Sleep(100);
    Check(!IsWindow(box), "OK closes the box");
    SendMessageW(GetDlgItem(window, ControlId("Button3")), BM_CLICK, 0, 0);
    Check(Ended(started.Process.hProcess, 30000), "Konec ends the program");
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "window" && argc >= 4) {
        const bool endFirst = argc > 4 && std::strcmp(argv[4], "--end-first") == 0;
        return Window(argv[2], std::atoi(argv[3]), endFirst,
                      std::vector<std::string>(argv + (endFirst ? 5 : 4), argv + argc));
    }
    if (mode == "box" && argc == 3)
        return Box(argv[2]);
    std::fprintf(stderr, "usage: host_probe window PROGRAM HOST_BITS [--end-first] CARD...\n"
                         "       host_probe box PROGRAM\n");
    return 2;
}
