// What the box says about a card library that did not bind, for each system and bitness: where it
// was looked for, and what the user can do, in the box's own words.

#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest.h>

#include "LibraryFailureText.h"

#include <string>

using zavel_ox952::TBindFailure;
using zavel_ox952::TBindFailureKind;
using zavel_ox952::TLibrarySearch;

namespace {

// Fills TBindFailure records by hand, the way the binding would describe a failure, and compares
// the Czech text that LibraryFailureText makes of them. No library is loaded, so the Windows cases
// can be checked on another system too. OnWindows64 makes the basic record, and the other helpers
// take a copy and change the few fields that set their case apart. The first test compares
// complete messages from a table, the second covers the list of searched places, and the third a
// library that failed or could not be called.
const std::string Zip32 = "VLM3307Q_UART_config-" VLM_VERSION "-win32.zip";
// The version is joined to its neighbours as adjacent string literals, so the build has to define
// VLM_VERSION with its quotes.
const std::string Zip64 = "VLM3307Q_UART_config-" VLM_VERSION "-win64.zip";

// The 64-bit program on 64-bit Windows, the 32-bit one on 64-bit Windows (WOW64), and the 32-bit
// one on 32-bit Windows, as the binding describes them, with the file that did not bind.
TBindFailure OnWindows64(int programBits, TBindFailureKind kind, const std::string &file,
                         int fileBits)
{
    TBindFailure failure;
    failure.Kind = kind;
    failure.Search = TLibrarySearch::ProgramFolderThenSystem32;
    failure.Library = "ZAVEL_OX952.DLL";
    failure.ProgramFolder = "C:\\Program\\VLM";
    // Each build gets the system folder of its own bitness: on 64-bit Windows, system32 holds the
    // 64-bit libraries and SysWOW64 the 32-bit ones.
    failure.SystemFolder = programBits == 64 ? "C:\\Windows\\system32" : "C:\\Windows\\SysWOW64";
    // Set only for the 64-bit program, whose advice can be to move a 32-bit DLL into that folder.
    // It is empty for the 32-bit program, which already searches there.
    failure.Wow64Folder = programBits == 64 ? "C:\\Windows\\SysWOW64" : "";
    failure.File = file;
    // 0 where no file was found or where its bitness plays no part in the message.
    failure.FileBits = fileBits;
    failure.ProgramBits = programBits;
    return failure;
}

// The other build was to run instead, and Windows did not start it.
TBindFailure HandoverFailed(TBindFailure failure, const std::string &otherProgram,
                            const std::string &reason)
{
    // Both fields belong together: the message names the program that should have run and the
    // reason why it did not start. They replace the advice to move the file or to use another
    // package.
    failure.OtherProgram = otherProgram;
    failure.HandoverError = reason;
    return failure;
}

// No DLL where the program looks, and one left in the folder of an earlier 32-bit install, which
// the 64-bit installer removed.
TBindFailure LeftByEarlierInstall(TBindFailure failure, const std::string &library)
{
    // The kind stays Missing. This path lies outside the places searched, so the message has to
    // say that the program does not load it from there.
    failure.EarlierInstallLibrary = library;
    return failure;
}

TBindFailure OnWindows32(TBindFailureKind kind, const std::string &file, int fileBits)
{
    // Starting from the 32-bit record leaves Wow64Folder empty, as fits a system without that
    // folder. Only the system folder has to be put back to system32.
    TBindFailure failure = OnWindows64(32, kind, file, fileBits);
    failure.SystemFolder = "C:\\Windows\\system32";
    return failure;
}

// Shared by the Windows cases of the first two tests. The blank line that separates the paragraphs
// is part of the constant, as it is in the search sentences below.
const std::string Head = "Knihovnu karty ZAVEL_OX952.DLL se nepodařilo načíst.\n\n";
const std::string Looked64 =
    "Hledána ve složce programu (C:\\Program\\VLM), potom v C:\\Windows\\system32.\n\n";
const std::string LookedWow64 =
    "Hledána ve složce programu (C:\\Program\\VLM), potom v C:\\Windows\\SysWOW64.\n\n";
// 32-bit Windows has its own libraries in system32, so the sentence is the same as for the 64-bit
// program. Looked64 is defined above in this file and is therefore initialized first.
const std::string Looked32 = Looked64;

} // namespace

TEST_CASE("the box says where the library was looked for and what to do about it")
{
    // Pairs a failure with the complete message expected for it. The name also tells the subcases
    // apart.
    struct TCase
    {
        const char *Name;
        TBindFailure Failure;
        std::string Text;
    };
    // Built field by field, since the helpers describe Windows. The system folders stay unset
    // because the search after the program's folder is left to the loader, and the message lists
    // the loader's places instead.
    TBindFailure linux64;
    linux64.Kind = TBindFailureKind::OtherBitness;
    linux64.Search = TLibrarySearch::ProgramFolderThenLoader;
    linux64.Library = "libzavel_ox952.so";
    linux64.ProgramFolder = "/opt/vlm";
    linux64.File = "/opt/vlm/libzavel_ox952.so";
    linux64.FileBits = 32;
    linux64.ProgramBits = 64;

    // Most rows share the kind OtherBitness and differ in the advice. A 32-bit DLL in system32 is
    // to be moved to SysWOW64 or beside the program, a 64-bit DLL calls for the 64-bit package,
    // and a failed start of the other program gives the system's reason. The remaining rows are
    // Missing, with and without a DLL left by an earlier installation.
    const TCase cases[] = {
        {"64-bit program, 32-bit DLL in System32: the 32-bit program, and the DLL moved",
         OnWindows64(64, TBindFailureKind::OtherBitness, "C:\\Windows\\system32\\ZAVEL_OX952.DLL",
                     32),
         Head + Looked64 +
             "Soubor C:\\Windows\\system32\\ZAVEL_OX952.DLL je 32bitová knihovna, tento program je "
             "64bitový. Přesuňte ji do C:\\Windows\\SysWOW64 nebo do složky programu: tam ji "
             "najde 32bitový program, který je v balíčku s tímto programem."},
        {"64-bit program, 32-bit DLL beside it, the 32-bit program not started: Windows' reason",
         HandoverFailed(OnWindows64(64, TBindFailureKind::OtherBitness,
                                    "C:\\Program\\VLM\\ZAVEL_OX952.DLL", 32),
                        "C:\\Program\\VLM\\vlm3307q-uart-x86.exe", "Soubor nebyl nalezen (2)"),
         Head + Looked64 +
             "Soubor C:\\Program\\VLM\\ZAVEL_OX952.DLL je 32bitová knihovna, tento program je "
             "64bitový. Načte ji jen 32bitový program C:\\Program\\VLM\\vlm3307q-uart-x86.exe, "
             "ten se ale nepodařilo spustit: Soubor nebyl nalezen (2)."},
        {"32-bit program under WOW64, 64-bit DLL beside it, the 64-bit program not started",
         HandoverFailed(OnWindows64(32, TBindFailureKind::OtherBitness,
                                    "C:\\Program\\VLM\\ZAVEL_OX952.DLL", 64),
                        "C:\\Program\\VLM\\vlm3307q-uart.exe", "Přístup byl odepřen (5)"),
         Head + LookedWow64 +
             "Soubor C:\\Program\\VLM\\ZAVEL_OX952.DLL je 64bitová knihovna, tento program je "
             "32bitový. Načte ji jen 64bitový program C:\\Program\\VLM\\vlm3307q-uart.exe, "
             "ten se ale nepodařilo spustit: Přístup byl odepřen (5)."},
        {"32-bit program under WOW64, 64-bit DLL beside it: the 64-bit program",
         OnWindows64(32, TBindFailureKind::OtherBitness, "C:\\Program\\VLM\\ZAVEL_OX952.DLL", 64),
         Head + LookedWow64 +
             "Soubor C:\\Program\\VLM\\ZAVEL_OX952.DLL je 64bitová knihovna, tento program je "
             "32bitový. Použijte program z " +
             Zip64 + "."},
        {"32-bit program under WOW64, 64-bit DLL in SysWOW64: the 64-bit program",
         OnWindows64(32, TBindFailureKind::OtherBitness, "C:\\Windows\\SysWOW64\\ZAVEL_OX952.DLL",
                     64),
         Head + LookedWow64 +
             "Soubor C:\\Windows\\SysWOW64\\ZAVEL_OX952.DLL je 64bitová knihovna, tento program je "
             "32bitový. Použijte program z " +
             Zip64 + "."},
        {"32-bit program under WOW64, no DLL where it looks: SysWOW64 named",
         OnWindows64(32, TBindFailureKind::Missing, "", 0),
         Head + LookedWow64 + "Soubor ZAVEL_OX952.DLL nebyl nalezen."},
        {"64-bit program, no DLL where it looks, one in an earlier 32-bit install: moved beside it",
         LeftByEarlierInstall(OnWindows64(64, TBindFailureKind::Missing, "", 0),
                              "C:\\Program Files (x86)\\VLM-3307Q - UART config\\ZAVEL_OX952.DLL"),
         Head + Looked64 +
             "Soubor ZAVEL_OX952.DLL nebyl nalezen. Po dřívější 32bitové instalaci ale zůstal "
             "soubor C:\\Program Files (x86)\\VLM-3307Q - UART config\\ZAVEL_OX952.DLL, odkud ho "
             "program nenačte. Přesuňte ho do složky programu (C:\\Program\\VLM): tam ho program "
             "najde."},
        {"32-bit program on 32-bit Windows, 64-bit DLL in System32: the 64-bit program, nothing "
         "moved",
         OnWindows32(TBindFailureKind::OtherBitness, "C:\\Windows\\system32\\ZAVEL_OX952.DLL", 64),
         Head + Looked32 +
             "Soubor C:\\Windows\\system32\\ZAVEL_OX952.DLL je 64bitová knihovna, tento program je "
             "32bitový. Použijte program z " +
             Zip64 + "."},
        {"64-bit program on Linux, 32-bit library: the other library", linux64,
         "Knihovnu karty libzavel_ox952.so se nepodařilo načíst.\n\n"
         "Hledána ve složce programu (/opt/vlm), potom tam, kde hledá systém (LD_LIBRARY_PATH, "
         "RUNPATH programu, /etc/ld.so.cache, /lib a /usr/lib).\n\n"
         "Soubor /opt/vlm/libzavel_ox952.so je 32bitová knihovna, tento program je 64bitový. "
         "Použijte 64bitovou knihovnu."},
    };
    for (const TCase &example : cases) {
        // The subcases share one source line, so their names must differ: a repeated name would
        // count as already run and its row would be skipped. doctest enters the test case again
        // for each of them and builds the table anew.
        SUBCASE(example.Name)
        {
            // Compares the whole text, so a changed space, line break or full stop fails as well.
            CHECK(LibraryFailureText(example.Failure) == example.Text);
        }
    }
}

// On 64-bit Windows each build looks in the package's folder and the system folder of its
// bitness; the box names all three places, each with what lies there and why it was not taken.
TEST_CASE("the box names every place both builds look, and what each holds")
{
    using zavel_ox952::TLibraryPlace;
    // A looker of 0 stands for both programs, and an image with 0 bits for a library made for
    // another processor. The bits mean something only when the file exists and is an image.
    const auto place = [](const char *file, int looker, bool exists, bool image, int bits) {
        TLibraryPlace at;
        at.File = file;
        at.LookerBits = looker;
        at.Exists = exists;
        at.Image.IsImage = image;
        at.Image.Bits = bits;
        return at;
    };
    TBindFailure failure = OnWindows64(64, TBindFailureKind::Missing, "", 0);
    // One place for each reason not to take a file: nothing there, a library of the wrong bitness
    // for the program that looks there, and a file that is no DLL.
    failure.Places = {place("C:\\Program\\VLM\\ZAVEL_OX952.DLL", 0, false, false, 0),
                      place("C:\\Windows\\system32\\ZAVEL_OX952.DLL", 64, true, true, 32),
                      place("C:\\Windows\\SysWOW64\\ZAVEL_OX952.DLL", 32, true, false, 0)};
    // With Places filled in, the list takes the position of the sentence about the two folders of
    // a single build. The closing sentence still follows from the kind Missing.
    CHECK(LibraryFailureText(failure) ==
          Head + "Hledána tam, kde ji hledají oba programy, 64bitový i 32bitový:\n"
                 "C:\\Program\\VLM\\ZAVEL_OX952.DLL (oba programy): není tam\n"
                 "C:\\Windows\\system32\\ZAVEL_OX952.DLL (64bitový program): 32bitová knihovna, "
                 "kterou 64bitový program nenačte\n"
                 "C:\\Windows\\SysWOW64\\ZAVEL_OX952.DLL (32bitový program): není knihovna DLL\n\n"
                 "Soubor ZAVEL_OX952.DLL nebyl nalezen.");

    // A library of the bitness of the build that looks there, and one for another processor.
    failure.Places = {place("C:\\Program\\VLM\\ZAVEL_OX952.DLL", 0, true, true, 0),
                      place("C:\\Windows\\SysWOW64\\ZAVEL_OX952.DLL", 32, true, true, 32)};
    const std::string text = LibraryFailureText(failure);
    // The line breaks at both ends pin the complete line, so nothing may follow the reason.
    CHECK(text.find("\nC:\\Program\\VLM\\ZAVEL_OX952.DLL (oba programy): knihovna pro jiný "
                    "procesor\n") != std::string::npos);
    // The library and the program that looks there are both 32-bit, so the line must end after the
    // bitness, without the remark that the program does not load it.
    CHECK(text.find("(32bitový program): 32bitová knihovna\n") != std::string::npos);
}

// A library that was bound, and stopped being called in this run: where, what, what to check.
TEST_CASE("the box for a call that faulted or that the library cannot take")
{
    // The bitness is passed as 0 because the library did load; what matters here is the function,
    // the exception and the address.
    TBindFailure fault =
        OnWindows64(32, TBindFailureKind::LibraryFault, "C:\\Program\\VLM\\ZAVEL_OX952.DLL", 0);
    fault.Function = "OX952_MemRead";
    fault.ExceptionName = "EXCEPTION_ACCESS_VIOLATION";
    fault.ExceptionCodeText = "0xC0000005";
    fault.FaultAddress = "ZAVEL_OX952.DLL+0x1A2B";
#ifdef _WIN32
    // The word is fixed when the test is built, so the expectation follows the system it runs on,
    // although the record describes a Windows failure in either case.
    const std::string what = "Výjimka ";
#else
    const std::string what = "Signál ";
#endif
    // Ends the message of a fault only; a library that cannot be called gets no advice about the
    // driver.
    const std::string advice = "Program knihovnu v tomto běhu už nevolá. Zkontrolujte ovladač "
                               "karty: zda je nainstalován a zda je to ten, ke kterému tato "
                               "knihovna patří. Potom program spusťte znovu.";
    // The file is named but not the places searched, since the library had been found. The code
    // stands in brackets after the exception's name.
    CHECK(LibraryFailureText(fault) ==
          "Knihovna karty ZAVEL_OX952.DLL selhala ve funkci OX952_MemRead.\n\n" + what +
              "EXCEPTION_ACCESS_VIOLATION (0xC0000005) na adrese ZAVEL_OX952.DLL+0x1A2B. Soubor "
              "knihovny: C:\\Program\\VLM\\ZAVEL_OX952.DLL.\n\n" +
              advice);
    // An exception of no known name by its code alone.
    fault.ExceptionName.clear();
    // With the name empty the code takes its place, without brackets. The search text below starts
    // at the paragraph break, so nothing may stand between the word and the code.
    fault.ExceptionCodeText = "0xE0564C4D";
    CHECK(LibraryFailureText(fault).find("\n\n" + what + "0xE0564C4D na adrese ") !=
          std::string::npos);

    TBindFailure uncallable = OnWindows64(32, TBindFailureKind::UncallableConvention,
                                          "C:\\Program\\VLM\\ZAVEL_OX952.DLL", 0);
    uncallable.Function = "OX952_MemWrite";
    // With 12 bytes of arguments the stack should move by 0 when the caller clears them (__cdecl)
    // or by 12 when the function does (__stdcall). A move of 4 fits neither, so the message gives
    // all three numbers.
    uncallable.StackMoved = 4;
    uncallable.ArgumentBytes = 12;
    // Unlike a fault, this message repeats where the library was looked for, because another copy
    // may have to take its place. The std::string in the middle is needed since two string
    // literals cannot be added.
    CHECK(LibraryFailureText(uncallable) ==
          "Knihovnu karty ZAVEL_OX952.DLL nelze volat.\n\n" +
              std::string("Hledána ve složce programu (C:\\Program\\VLM), potom v "
                          "C:\\Windows\\SysWOW64.\n\n") +
              "Funkce OX952_MemWrite v souboru C:\\Program\\VLM\\ZAVEL_OX952.DLL posunula při "
              "volání zásobník o 4 bajtů, ne o 0 (__cdecl nebo register) ani o 12 (__stdcall): "
              "má jiné argumenty nebo volací konvenci, než program umí volat. Program knihovnu "
              "dál nevolá.");
}
