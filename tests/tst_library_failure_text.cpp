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

const std::string Zip32 = "VLM3307Q_UART_config-" VLM_VERSION "-win32.zip";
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
    failure.SystemFolder = programBits == 64 ? "C:\\Windows\\system32" : "C:\\Windows\\SysWOW64";
    failure.Wow64Folder = programBits == 64 ? "C:\\Windows\\SysWOW64" : "";
    failure.File = file;
    failure.FileBits = fileBits;
    failure.ProgramBits = programBits;
    return failure;
}

TBindFailure OnWindows32(TBindFailureKind kind, const std::string &file, int fileBits)
{
    TBindFailure failure = OnWindows64(32, kind, file, fileBits);
    failure.SystemFolder = "C:\\Windows\\system32";
    return failure;
}

const std::string Head = "Knihovnu karty ZAVEL_OX952.DLL se nepodařilo načíst.\n\n";
const std::string Looked64 =
    "Hledána ve složce programu (C:\\Program\\VLM), potom v C:\\Windows\\system32.\n\n";
const std::string LookedWow64 =
    "Hledána ve složce programu (C:\\Program\\VLM), potom v C:\\Windows\\SysWOW64.\n\n";
const std::string Looked32 = Looked64;

} // namespace

TEST_CASE("the box says where the library was looked for and what to do about it")
{
    struct TCase
    {
        const char *Name;
        TBindFailure Failure;
        std::string Text;
    };
    TBindFailure linux64;
    linux64.Kind = TBindFailureKind::OtherBitness;
    linux64.Search = TLibrarySearch::ProgramFolderThenLoader;
    linux64.Library = "libzavel_ox952.so";
    linux64.ProgramFolder = "/opt/vlm";
    linux64.File = "/opt/vlm/libzavel_ox952.so";
    linux64.FileBits = 32;
    linux64.ProgramBits = 64;

    const TCase cases[] = {
        {"64-bit program, 32-bit DLL in System32: the 32-bit program, and the DLL moved",
         OnWindows64(64, TBindFailureKind::OtherBitness, "C:\\Windows\\system32\\ZAVEL_OX952.DLL",
                     32),
         Head + Looked64 +
             "Soubor C:\\Windows\\system32\\ZAVEL_OX952.DLL je 32bitová knihovna, tento program je "
             "64bitový. Použijte program z " +
             Zip32 + " a knihovnu přesuňte do C:\\Windows\\SysWOW64 nebo do složky toho programu."},
        {"64-bit program, 32-bit DLL beside it: the 32-bit program",
         OnWindows64(64, TBindFailureKind::OtherBitness, "C:\\Program\\VLM\\ZAVEL_OX952.DLL", 32),
         Head + Looked64 +
             "Soubor C:\\Program\\VLM\\ZAVEL_OX952.DLL je 32bitová knihovna, tento program je "
             "64bitový. Použijte program z " +
             Zip32 + "."},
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
        INFO(std::string(example.Name));
        CHECK(LibraryFailureText(example.Failure) == example.Text);
    }
}

// A library that was bound, and stopped being called in this run: where, what, what to check.
TEST_CASE("the box for a call that faulted or that the library cannot take")
{
    TBindFailure fault =
        OnWindows64(32, TBindFailureKind::LibraryFault, "C:\\Program\\VLM\\ZAVEL_OX952.DLL", 0);
    fault.Function = "OX952_MemRead";
    fault.ExceptionName = "EXCEPTION_ACCESS_VIOLATION";
    fault.ExceptionCodeText = "0xC0000005";
    fault.FaultAddress = "ZAVEL_OX952.DLL+0x1A2B";
#ifdef _WIN32
    const std::string what = "Výjimka ";
#else
    const std::string what = "Signál ";
#endif
    const std::string advice = "Program knihovnu v tomto běhu už nevolá. Zkontrolujte ovladač "
                               "karty: zda je nainstalován a zda je to ten, ke kterému tato "
                               "knihovna patří. Potom program spusťte znovu.";
    CHECK(LibraryFailureText(fault) ==
          "Knihovna karty ZAVEL_OX952.DLL selhala ve funkci OX952_MemRead.\n\n" + what +
              "EXCEPTION_ACCESS_VIOLATION (0xC0000005) na adrese ZAVEL_OX952.DLL+0x1A2B. Soubor "
              "knihovny: C:\\Program\\VLM\\ZAVEL_OX952.DLL.\n\n" +
              advice);
    // An exception of no known name by its code alone.
    fault.ExceptionName.clear();
    fault.ExceptionCodeText = "0xE0564C4D";
    CHECK(LibraryFailureText(fault).find("\n\n" + what + "0xE0564C4D na adrese ") !=
          std::string::npos);

    TBindFailure uncallable = OnWindows64(32, TBindFailureKind::UncallableConvention,
                                          "C:\\Program\\VLM\\ZAVEL_OX952.DLL", 0);
    uncallable.Function = "OX952_MemWrite";
    uncallable.StackMoved = 4;
    uncallable.ArgumentBytes = 12;
    CHECK(LibraryFailureText(uncallable) ==
          "Knihovnu karty ZAVEL_OX952.DLL nelze volat.\n\n" +
              std::string("Hledána ve složce programu (C:\\Program\\VLM), potom v "
                          "C:\\Windows\\SysWOW64.\n\n") +
              "Funkce OX952_MemWrite v souboru C:\\Program\\VLM\\ZAVEL_OX952.DLL posunula při "
              "volání zásobník o 4 bajtů, ne o 0 (__cdecl nebo register) ani o 12 (__stdcall): "
              "má jiné argumenty nebo volací konvenci, než program umí volat. Program knihovnu "
              "dál nevolá.");
}
