#include "LibraryFailureText.h"

#include <cstdio>

using zavel_ox952::TBindFailure;
using zavel_ox952::TBindFailureKind;
using zavel_ox952::TLibraryPlace;
using zavel_ox952::TLibrarySearch;

namespace {

std::string Bitness(int bits, const char *ending)
{
    return std::to_string(bits) + "bitov" + ending;
}

// What lies at a place, and why the build that looks there did not take it.
std::string Verdict(const TLibraryPlace &place)
{
    if (!place.Exists)
        return "není tam";
    if (!place.Image.IsImage)
        return "není knihovna DLL";
    if (place.Image.Bits == 0)
        return "knihovna pro jiný procesor";
    std::string verdict = Bitness(place.Image.Bits, "á") + " knihovna";
    if (place.LookerBits != 0 && place.LookerBits != place.Image.Bits)
        verdict += ", kterou " + Bitness(place.LookerBits, "ý") + " program nenačte";
    return verdict;
}

// On 64-bit Windows the package's two programs look in three places between them.
std::string PlacesBothLook(const TBindFailure &failure)
{
    std::string text = "Hledána tam, kde ji hledají oba programy, 64bitový i 32bitový:";
    for (const TLibraryPlace &place : failure.Places)
        text += "\n" + place.File + " (" +
                (place.LookerBits == 0 ? std::string("oba programy")
                                       : Bitness(place.LookerBits, "ý") + " program") +
                "): " + Verdict(place);
    return text;
}

std::string WhereLookedFor(const TBindFailure &failure)
{
    if (!failure.Places.empty())
        return PlacesBothLook(failure);
    switch (failure.Search) {
    case TLibrarySearch::ProgramFolderThenSystem32:
        return "Hledána ve složce programu (" + failure.ProgramFolder + "), potom v " +
               failure.SystemFolder + ".";
    case TLibrarySearch::ProgramFolderThenLoader:
        return "Hledána ve složce programu (" + failure.ProgramFolder +
               "), potom tam, kde hledá systém (LD_LIBRARY_PATH, RUNPATH programu, "
               "/etc/ld.so.cache, /lib a /usr/lib).";
    case TLibrarySearch::GivenPath:
        break;
    }
    return "Hledána jako " + failure.File + ".";
}

bool OnWindows(const TBindFailure &failure)
{
    return failure.Search == TLibrarySearch::ProgramFolderThenSystem32;
}

// What the user can do about a library of the other bitness. The 64-bit package holds both
// programs and the one started first hands over to the other, so a failed handover is told with
// Windows' reason; a 32-bit DLL the 64-bit program found in System32 the 32-bit program never
// sees there (it is shown SysWOW64 under that name), so it has to move.
std::string OtherBitnessAdvice(const TBindFailure &failure)
{
    const std::string otherProgram = Bitness(failure.FileBits, "ý") + " program";
    if (!failure.OtherProgram.empty())
        return "Načte ji jen " + otherProgram + " " + failure.OtherProgram +
               ", ten se ale nepodařilo spustit: " + failure.HandoverError + ".";
    const bool inSystemFolder = failure.File == failure.SystemFolder + "\\" + failure.Library;
    if (inSystemFolder && !failure.Wow64Folder.empty())
        return "Přesuňte ji do " + failure.Wow64Folder + " nebo do složky programu: tam ji najde " +
               otherProgram + ", který je v balíčku s tímto programem.";
    return "Použijte program z " + WindowsZipName(failure.FileBits) + ".";
}

// The 64-bit installer removes an earlier 32-bit install, but not the DLL the user had put beside
// it; no build looks in that folder, so the user has to move it.
std::string EarlierInstallAdvice(const TBindFailure &failure)
{
    if (failure.EarlierInstallLibrary.empty())
        return {};
    return " Po dřívější 32bitové instalaci ale zůstal soubor " + failure.EarlierInstallLibrary +
           ", odkud ho program nenačte. Přesuňte ho do složky programu (" + failure.ProgramFolder +
           "): tam ho program najde.";
}

std::string Reason(const TBindFailure &failure)
{
    const std::string fileBits = std::to_string(failure.FileBits);
    const std::string programBits = std::to_string(failure.ProgramBits);
    switch (failure.Kind) {
    case TBindFailureKind::Missing:
        return "Soubor " + failure.Library + " nebyl nalezen." + EarlierInstallAdvice(failure);
    case TBindFailureKind::OtherBitness:
        return "Soubor " + failure.File + " je " + fileBits + "bitová knihovna, tento program je " +
               programBits + "bitový. " +
               (OnWindows(failure) ? OtherBitnessAdvice(failure)
                                   : "Použijte " + programBits + "bitovou knihovnu.");
    case TBindFailureKind::NotALibrary:
        return "Soubor " + failure.File + " není " +
               (OnWindows(failure) ? "knihovna DLL." : "sdílená knihovna.");
    case TBindFailureKind::MissingFunction:
        return "V souboru " + failure.File + " chybí funkce " + failure.Function +
               " (hledána pod jmény " + failure.TriedNames + ").";
    case TBindFailureKind::UncallableConvention:
        return "Funkce " + failure.Function + " v souboru " + failure.File +
               " posunula při volání zásobník o " + std::to_string(failure.StackMoved) +
               " bajtů, ne o 0 (__cdecl nebo register) ani o " +
               std::to_string(failure.ArgumentBytes) +
               " (__stdcall): má jiné argumenty nebo volací konvenci, než program umí volat. "
               "Program knihovnu dál nevolá.";
    case TBindFailureKind::SearchRefused:
        return "Proměnná LD_LIBRARY_PATH má prázdnou nebo relativní položku, systém by tak "
               "hledal i v aktuální složce; proto tam program knihovnu nehledal.";
    case TBindFailureKind::HostFailed:
        return "Pomocný program " + failure.File +
               ", ve kterém knihovna běží, se nepodařilo spustit: " + failure.SystemText + ".";
    case TBindFailureKind::LibraryFault:   // told by FaultText
    case TBindFailureKind::LibraryTimeout: // told by TimeoutText
    case TBindFailureKind::Other:
        break;
    }
    return "Systém hlásí: " + failure.SystemText + ".";
}

const char *const CheckTheDriver =
    "Program knihovnu v tomto běhu už nevolá. Zkontrolujte ovladač karty: zda je "
    "nainstalován a zda je to ten, ke kterému tato knihovna patří. Potom program spusťte "
    "znovu.";

// A call that never returned, whose host the program ended.
std::string TimeoutText(const TBindFailure &failure)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", failure.TimeoutMilliseconds / 1000.0);
    return "Knihovna karty " + failure.Library + " neodpověděla do " + std::string(seconds) +
           " s ve funkci " + failure.Function +
           ".\n\nProgram ji ukončil a karty uvolnil. Soubor knihovny: " + failure.File + ".\n\n" +
           CheckTheDriver;
}

// A call that ended the library's process by the library's own exit.
std::string EndedProcessText(const TBindFailure &failure)
{
    return "Knihovna karty " + failure.Library + " ukončila svůj proces ve funkci " +
           failure.Function + " se stavem " + std::to_string(failure.ProcessExitStatus) +
           ".\n\nSoubor knihovny: " + failure.File + ".\n\n" + CheckTheDriver;
}

// A call that faulted: where, what, and what the user can do about it.
std::string FaultText(const TBindFailure &failure)
{
    if (failure.LibraryEndedProcess)
        return EndedProcessText(failure);
#ifdef _WIN32
    const std::string what = "Výjimka ";
#else
    const std::string what = "Signál ";
#endif
    const std::string exception =
        failure.ExceptionName.empty()
            ? failure.ExceptionCodeText
            : failure.ExceptionName + " (" + failure.ExceptionCodeText + ")";
    const std::string where =
        failure.FaultAddress.empty() ? std::string() : " na adrese " + failure.FaultAddress;
    return "Knihovna karty " + failure.Library + " selhala ve funkci " + failure.Function +
           ".\n\n" + what + exception + where + ". Soubor knihovny: " + failure.File + ".\n\n" +
           CheckTheDriver;
}

} // namespace

std::string WindowsZipName(int bits)
{
    return std::string("VLM3307Q_UART_config-") + VLM_VERSION + "-win" + std::to_string(bits) +
           ".zip";
}

std::string LibraryFailureText(const TBindFailure &failure)
{
    if (failure.Kind == TBindFailureKind::LibraryFault)
        return FaultText(failure);
    if (failure.Kind == TBindFailureKind::LibraryTimeout)
        return TimeoutText(failure);
    const std::string head = failure.Kind == TBindFailureKind::UncallableConvention
                                 ? " nelze volat.\n\n"
                                 : " se nepodařilo načíst.\n\n";
    return "Knihovnu karty " + failure.Library + head + WhereLookedFor(failure) + "\n\n" +
           Reason(failure);
}
