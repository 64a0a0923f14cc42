// The built program started from a folder of its own, with the card host built beside it, and a
// ZAVEL_OX952.DLL beside it that is missing, for the other bitness, empty, text or lacking a
// function, or (32-bit) one whose first function called moves the stack by a wrong amount; or
// without its card host: once its window is shown it says why in one box the window owns, names
// the reason on standard error, and after the box the window behaves as one opened without the
// library (here in process, for comparison). VLM_PROGRAM names the program, beside its host,
// VLM_OTHER_BITNESS_DLL a card library of the other bitness, VLM_LACKS_FUNCTION_DLL one without
// OX952_MemRead and VLM_WRONG_STACK_DLL (32-bit) that one (Windows paths); VLM_SYSTEM_FOLDER is
// the system folder the box has to name, and VLM_WOW64_FOLDER, set only on 64-bit Windows,
// SysWOW64. There a DLL only in the 64-bit System32 is tried as well: the 64-bit program finds a
// 32-bit one and says where it has to go, the 32-bit program does not see it.
// VLM_OTHER_HOST_CANNOT_RUN, where set, names a card host of the other bitness that this Windows
// cannot run (plain wine64 runs no 32-bit program), planted beside the program with the DLL that
// needs it.

#include "ControlIds.h"
#include "Form1Window.h"
#include "ProcessStart.h"
#include "Routing.h"
#include "ScratchDirectory.h"
#include "SimFixture.h"
#include "Utf16.h"
#include "zavel_ox952.h"

#include <doctest.h>

#include <commctrl.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Environment(const char *name)
{
    const char *value = std::getenv(name);
    REQUIRE_MESSAGE(value != nullptr, (std::string(name) + " is not set"));
    return value;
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

// What the window shows of itself: status, routing choices, cards listed.
struct TWindowState
{
    std::string Status;
    std::vector<int> Routing;
    int Cards = 0;
    bool operator==(const TWindowState &other) const
    {
        return Status == other.Status && Routing == other.Routing && Cards == other.Cards;
    }
};

TWindowState StateOf(HWND window)
{
    TWindowState state;
    state.Status = Text(FindWindowExW(window, nullptr, STATUSCLASSNAMEW, nullptr));
    for (const TRoutingSlot &slot : RoutingSlots)
        state.Routing.push_back(static_cast<int>(
            SendMessageW(GetDlgItem(window, ControlId(slot.List)), CB_GETCURSEL, 0, 0)));
    state.Cards = static_cast<int>(
        SendMessageW(GetDlgItem(window, ControlId("ComboBox7")), CB_GETCOUNT, 0, 0));
    return state;
}

const char *const Buttons[] = {"Button1", "Button2", "Button4", "Button5", "Button6"};

// Each button clicked in turn, and the window's state before and after each.
std::vector<TWindowState> ClickEveryButton(HWND window)
{
    std::vector<TWindowState> states{StateOf(window)};
    for (const char *button : Buttons) {
        SendMessageW(GetDlgItem(window, ControlId(button)), BM_CLICK, 0, 0);
        states.push_back(StateOf(window));
    }
    return states;
}

struct TProcessWindows
{
    DWORD Process = 0;
    HWND Main = nullptr;
    std::vector<HWND> Boxes;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data)
{
    auto *found = reinterpret_cast<TProcessWindows *>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != found->Process || !IsWindowVisible(window))
        return TRUE;
    const std::string name = ClassOf(window);
    if (name == "VLM3307QForm1")
        found->Main = window;
    else if (name == "#32770")
        found->Boxes.push_back(window);
    return TRUE;
}

TProcessWindows WindowsOf(DWORD process)
{
    TProcessWindows found;
    found.Process = process;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&found));
    return found;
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

// The headers of a DLL for ARM64, a machine neither build of the program runs on.
std::string ArmPeHead()
{
    std::string head(0x100, '\0');
    head.replace(0, 2, "MZ");
    head[0x3C] = static_cast<char>(0x80);
    head.replace(0x80, 4, std::string("PE\0\0", 4));
    head[0x84] = static_cast<char>(0x64);
    head[0x85] = static_cast<char>(0xAA);
    return head;
}

// The 64-bit System32 as it is, even to a 32-bit program under WOW64, which is otherwise shown
// SysWOW64 under that name.
bool CopyIntoSystem32(const std::string &from, const std::string &fileName)
{
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    void *redirection = nullptr;
    const BOOL redirected = Wow64DisableWow64FsRedirection(&redirection);
    const BOOL copied =
        CopyFileW(Widen(from).c_str(),
                  (std::wstring(windows) + L"\\system32\\" + Widen(fileName)).c_str(), FALSE);
    if (redirected)
        Wow64RevertWow64FsRedirection(redirection);
    return copied;
}

void DeleteFromSystem32(const std::string &fileName)
{
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    void *redirection = nullptr;
    const BOOL redirected = Wow64DisableWow64FsRedirection(&redirection);
    DeleteFileW((std::wstring(windows) + L"\\system32\\" + Widen(fileName)).c_str());
    if (redirected)
        Wow64RevertWow64FsRedirection(redirection);
}

// The 64-bit System32 by the name the user knows it, which a 32-bit program under WOW64 is told
// only for the 64-bit build's place in the box.
std::string NativeSystemFolder()
{
    return Environment("VLM_NATIVE_SYSTEM_FOLDER");
}

std::string ReadFile(const std::string &path)
{
    std::ifstream file(Widen(path).c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST_CASE("without a usable card library the window says why in one box, then goes on as before")
{
    const std::string program = Environment("VLM_PROGRAM");
    const std::string otherBitness = Environment("VLM_OTHER_BITNESS_DLL");
    const std::string lacksFunction = Environment("VLM_LACKS_FUNCTION_DLL");
    const std::string systemFolder = Environment("VLM_SYSTEM_FOLDER");
    const char *wow64Folder = std::getenv("VLM_WOW64_FOLDER");
    const int bits = static_cast<int>(sizeof(void *) * 8);
    const int otherBits = bits == 64 ? 32 : 64;

    // The window opened without the library, as it has always been, clicked the same way.
    zavel_ox952::Unbind();
    std::vector<TWindowState> expected;
    {
        TForm1Window reference;
        reference.Show();
        expected = ClickEveryButton(reference.Handle());
    }
    REQUIRE(expected.front().Status == "Chyba knihovny Zavel_OX952");

    struct TCase
    {
        const char *Name;
        std::string Contents; // written as the DLL, unless it is a copy or missing
        std::string CopyOf;
        bool Planted;
        std::string Reason;       // empty: the system's text, whatever its words
        bool InSystem32 = false;  // planted only in the 64-bit System32, not beside the program
        bool Uncallable = false;  // bound, but its first call moved the stack by a wrong amount
        std::string Found;        // 64-bit Windows: what the box says lies where it was planted
        std::string ReasonEnd;    // with Reason as its start: Windows' words, then this
        std::string OtherHost;    // copied beside the program as the host of the other bitness
        bool WithoutHost = false; // the program's own host is not beside it
    };
    const std::string dll = "\\ZAVEL_OX952.DLL";
    const TScratchDirectory scratch;
    const std::string folder = scratch.Path().u8string();
    const std::string planted = folder + dll;
    const std::string bitsText = std::to_string(bits) + "bitov";
    const std::string otherBitsText = std::to_string(otherBits) + "bitov";
    const std::string otherBitnessHead = "Soubor " + planted + " je " + otherBitsText +
                                         "á knihovna, tento program je " + bitsText + "ý. ";
    // On 64-bit Windows the program starts the host of the DLL's bitness from its folder, here
    // missing, and tells Windows' reason; on 32-bit Windows no 64-bit host can run, and the
    // 64-bit package is the one to take.
    const std::string hostName = "vlm3307q-card-host" + std::to_string(bits) + ".exe";
    const std::string otherHost =
        folder + "\\vlm3307q-card-host" + std::to_string(otherBits) + ".exe";
    const bool startsOtherHost = bits == 64 || wow64Folder;
    const std::string otherBitnessReason =
        startsOtherHost ? otherBitnessHead + "Načte ji jen " + otherBitsText + "ý program " +
                              otherHost + ", ten se ale nepodařilo spustit: "
                        : otherBitnessHead + "Použijte program z VLM3307Q_UART_config-" VLM_VERSION
                                             "-win64.zip.";
    std::vector<TCase> cases = {
        {"missing", "", "", false, "Soubor ZAVEL_OX952.DLL nebyl nalezen.", false, false,
         "není tam", "", ""},
        {"other bitness", "", otherBitness, true, otherBitnessReason, false, false,
         otherBitsText + "á knihovna", startsOtherHost ? " (2)." : "", ""},
        {"zero bytes", "", "", true, "Soubor " + planted + " není knihovna DLL.", false, false,
         "není knihovna DLL", "", ""},
        {"text file", "ZAVEL_OX952 card library\r\n", "", true,
         "Soubor " + planted + " není knihovna DLL.", false, false, "není knihovna DLL", "", ""},
        // A DLL the loader refuses for no reason of the user's own: the loader's text.
        {"another machine", ArmPeHead(), "", true, "", false, false, "knihovna pro jiný procesor",
         "", ""},
        {"missing function", "", lacksFunction, true,
         "V souboru " + planted +
             " chybí funkce OX952_MemRead (hledána pod jmény OX952_MemRead, _OX952_MemRead@8, "
             "OX952_MemRead@8, _OX952_MemRead).",
         false, false, bitsText + "á knihovna", "", ""},
        // The program's own host is what every bind goes through: without it no DLL binds, and
        // the box names the host and Windows' reason.
        {"the card host missing", "", lacksFunction, true,
         "Pomocný program " + folder + "\\" + hostName +
             ", ve kterém knihovna běží, se nepodařilo spustit: ",
         false, false, bitsText + "á knihovna", " (2).", "", true},
    };
    // Plain wine64 runs no 32-bit program: the host is refused at its start, or started and ended
    // before it binds (which of the two varies with Wine's state), and either is told as its
    // failure to start, with Windows' words or how it ended, never taken for a bound library.
    if (const char *cannotRun = std::getenv("VLM_OTHER_HOST_CANNOT_RUN"))
        cases.push_back({"other bitness, the host of its bitness beside, which cannot be started",
                         "", otherBitness, true, otherBitnessReason, false, false,
                         otherBitsText + "á knihovna", ".", cannotRun});
    if (bits == 32)
        cases.push_back({"a function that moves the stack by a wrong amount", "",
                         Environment("VLM_WRONG_STACK_DLL"), true,
                         "Funkce OX952_CardsInSystem v souboru " + planted +
                             " posunula při volání zásobník o 8 bajtů, ne o 0 (__cdecl nebo "
                             "register) ani o 4 (__stdcall): má jiné argumenty nebo volací "
                             "konvenci, než program "
                             "umí volat. Program knihovnu dál nevolá.",
                         false, true, "", "", ""});
    if (wow64Folder && bits == 64)
        cases.push_back({"a 32-bit DLL only in System32", "", otherBitness, true,
                         "Soubor " + systemFolder + dll +
                             " je 32bitová knihovna, tento program je 64bitový. Přesuňte ji do " +
                             std::string(wow64Folder) +
                             " nebo do složky programu: tam ji najde 32bitový program, který je "
                             "v balíčku s tímto programem.",
                         true, false, "32bitová knihovna, kterou 64bitový program nenačte", "",
                         ""});
    // Any 32-bit DLL: one found would not be reported missing.
    if (wow64Folder && bits == 32)
        cases.push_back({"a 32-bit DLL only in the 64-bit System32", "", lacksFunction, true,
                         "Soubor ZAVEL_OX952.DLL nebyl nalezen.", true, false,
                         "32bitová knihovna, kterou 64bitový program nenačte", "", ""});
    REQUIRE(CopyFileW(Widen(program).c_str(), Widen(folder + "\\VLM3307Q_UART_config.exe").c_str(),
                      FALSE));
    // The host built beside the program, as a package has it.
    const std::string programFolder = program.substr(0, program.find_last_of("\\/"));
    const std::string host = folder + "\\" + hostName;
    // Later runs in this Windows must not find a DLL left in System32, whatever happens here.
    struct TSystem32Cleanup
    {
        ~TSystem32Cleanup() { DeleteFromSystem32("ZAVEL_OX952.DLL"); }
    } system32Cleanup;
    for (const TCase &example : cases) {
        SUBCASE(example.Name)
        {
            DeleteFileW(Widen(planted).c_str());
            DeleteFromSystem32(dll.substr(1));
            DeleteFileW(Widen(otherHost).c_str());
            if (!example.OtherHost.empty())
                REQUIRE(
                    CopyFileW(Widen(example.OtherHost).c_str(), Widen(otherHost).c_str(), FALSE));
            DeleteFileW(Widen(host).c_str());
            if (!example.WithoutHost)
                REQUIRE(CopyFileW(Widen(programFolder + "\\" + hostName).c_str(),
                                  Widen(host).c_str(), FALSE));
            if (example.InSystem32)
                REQUIRE(CopyIntoSystem32(example.CopyOf, dll.substr(1)));
            else if (!example.CopyOf.empty())
                REQUIRE(CopyFileW(Widen(example.CopyOf).c_str(), Widen(planted).c_str(), FALSE));
            else if (example.Planted)
                std::ofstream(Widen(planted).c_str(), std::ios::binary) << example.Contents;

            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            const std::string errorFile = folder + "\\stderr.txt";
            HANDLE error = CreateFileW(Widen(errorFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                       &inherit, CREATE_ALWAYS, 0, nullptr);
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdError = error;
            PROCESS_INFORMATION process{};
            const std::wstring commandLine =
                L"\"" + Widen(folder) + L"\\VLM3307Q_UART_config.exe\"";
            REQUIRE(CreateProcessOverWineHiccups(nullptr, commandLine, TRUE, 0,
                                                 Widen(folder).c_str(), &startup, &process));
            CloseHandle(error);

            // The box is up once the window is: the program then waits in the box's own loop.
            TProcessWindows windows;
            for (int wait = 0; wait < 200 && (windows.Boxes.empty() || !windows.Main); ++wait) {
                Sleep(50);
                windows = WindowsOf(process.dwProcessId);
            }
            CHECK(windows.Main != nullptr);
            REQUIRE(windows.Boxes.size() == 1);
            HWND box = windows.Boxes.front();
            CHECK(GetWindow(box, GW_OWNER) == windows.Main);
            CHECK(Text(box) == "VLM-3307Q - UART config");
            // On 64-bit Windows a library that did not bind is told with every place both builds
            // look, and what lies at each; elsewhere, and for one that bound, by this build's
            // search.
            std::string looked =
                "Hledána ve složce programu (" + folder + "), potom v " + systemFolder + ".";
            if (wow64Folder && !example.Uncallable) {
                const std::string system32 = bits == 64 ? systemFolder : NativeSystemFolder();
                const auto place = [&](const std::string &placeFolder, const char *looker,
                                       bool planted) {
                    return "\n" + placeFolder + dll + " (" + looker +
                           "): " + (planted ? example.Found : std::string("není tam"));
                };
                const std::string own = bits == 64 ? "64bitový program" : "32bitový program";
                const std::string other = bits == 64 ? "32bitový program" : "64bitový program";
                looked = "Hledána tam, kde ji hledají oba programy, 64bitový i 32bitový:" +
                         place(folder, "oba programy", example.Planted && !example.InSystem32) +
                         place(systemFolder, own.c_str(), bits == 64 && example.InSystem32) +
                         place(bits == 64 ? std::string(wow64Folder) : system32, other.c_str(),
                               bits == 32 && example.InSystem32);
            }
            const std::string head = std::string("Knihovnu karty ZAVEL_OX952.DLL ") +
                                     (example.Uncallable ? "nelze volat" : "se nepodařilo načíst") +
                                     ".\n\n" + looked + "\n\n";
            const std::string message = BoxMessage(box);
            INFO(message);
            if (!example.ReasonEnd.empty()) {
                // Windows' own words for why the host did not start, between the two.
                const std::string start = head + example.Reason;
                CHECK(message.rfind(start, 0) == 0);
                CHECK(message.size() > start.size() + example.ReasonEnd.size());
                CHECK(message.compare(message.size() - example.ReasonEnd.size(),
                                      example.ReasonEnd.size(), example.ReasonEnd) == 0);
            } else if (!example.Reason.empty())
                CHECK(message == head + example.Reason);
            else {
                CHECK(message.rfind(head + "Systém hlásí: ", 0) == 0);
                CHECK(message.size() > head.size() + std::string("Systém hlásí: .").size());
                CHECK(message.find("%1") == std::string::npos);
            }
            // Owned and modal: the window takes no input until the box is closed.
            CHECK_FALSE(IsWindowEnabled(windows.Main));
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
            for (int wait = 0; wait < 200 && IsWindow(box); ++wait)
                Sleep(50);
            CHECK_FALSE(IsWindow(box));
            CHECK(IsWindowEnabled(windows.Main));

            const std::vector<TWindowState> states = ClickEveryButton(windows.Main);
            for (size_t i = 0; i < states.size(); ++i) {
                INFO(std::string(i == 0 ? "after the box" : Buttons[i - 1]));
                CHECK(states[i] == expected[i]);
            }
            CHECK(WindowsOf(process.dwProcessId).Boxes.empty());

            SendMessageW(GetDlgItem(windows.Main, ControlId("Button3")), BM_CLICK, 0, 0);
            DWORD exitCode = 1;
            CHECK(WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0);
            GetExitCodeProcess(process.hProcess, &exitCode);
            CHECK(exitCode == 0);
            if (exitCode == STILL_ACTIVE)
                TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);

            // Standard error keeps its one line, with Windows' text whole.
            const std::string line = ReadFile(errorFile);
            INFO(line);
            if (example.Uncallable)
                CHECK(line.substr(0, line.find_first_of("\r\n")) ==
                      "cannot call the card library " + planted +
                          ": OX952_CardsInSystem moved the stack by 8 bytes, neither 0 "
                          "(__cdecl or register) nor its arguments' 4 (__stdcall); no further "
                          "calls are made into it");
            else
                CHECK(line.rfind("cannot bind the card library ZAVEL_OX952.DLL: ", 0) == 0);
            CHECK(line.find("%1") == std::string::npos);
            CHECK(std::count(line.begin(), line.end(), '\n') == 1);
        }
    }
}
