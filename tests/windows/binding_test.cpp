// The card binding on Windows, one case per run:
//   binding_test beside           the library beside the executable is bound and answers
//   binding_test not-beside       no library beside the executable: nothing is bound, even with
//                                 one in the current directory
//   binding_test incomplete PATH  a library lacking a function leaves every function failing
//   binding_test wait             a 10 ms wait lasts 10 ms, not a whole timer tick

#include "wait.h"
#include "zavel_ox952.h"

#include <windows.h>

#include <cstdio>
#include <string>

using namespace zavel_ox952;

namespace {

// Runs the one case named on the command line, prints a line per check and turns the number of
// failures into the exit code. Check counts a failure and carries on, so later failures in a case
// may merely follow from an earlier one. Beside and NotBeside make the same BindLibrary call and
// differ in where the library lies when the run starts.
int failures = 0;

void Check(bool condition, const char *what)
{
    std::printf("%s: %s\n", condition ? "ok" : "FAILED", what);
    if (!condition)
        ++failures;
}

// True only if each call reports failure; the chain stops at the first that does not.
// OX952_MemRead returns a value instead of a status, so it is compared with NotBound.
bool AllFunctionsFail()
{
    uint32_t value = 0;
    return OX952_CardsInSystem(&value) != 0 && OX952_Card_DID(0, &value) != 0 &&
           OX952_Card_BUS(0, &value) != 0 && OX952_Card_SLOT(0, &value) != 0 &&
           OX952_Open(0, 0) != 0 && OX952_BAR11_BaseAdr(0, &value, &value) != 0 &&
           OX952_BAR13_BaseAdr(0, &value, &value) != 0 && OX952_MemWrite(1, 0x280, 0) != 0 &&
           OX952_MemRead(1, 0x280) == NotBound && OX952_Close(0) != 0;
}

void Beside()
{
    std::string error;
    Check(BindLibrary(error), ("binds ZAVEL_OX952.DLL beside the executable " + error).c_str());
    uint32_t count = 0, id = 0, bus = 0, slot = 0, base = 0, second = 0;
    Check(OX952_CardsInSystem(&count) == 0 && count == 3, "counts the simulated cards");
    Check(OX952_Card_DID(1, &id) == 0 && id == 0x0401, "identifies card 1 as the model");
    Check(OX952_Card_BUS(1, &bus) == 0 && OX952_Card_SLOT(1, &slot) == 0 && bus == 3 && slot == 5,
          "reads bus and slot");
    Check(OX952_Open(1, 0) == 0, "opens card 1");
    // The base obtained here is the address the register reads and writes below go through, so it
    // has to come first.
    Check(OX952_BAR11_BaseAdr(1, &base, &second) == 0 && base != 0, "gets the first region");
    Check((OX952_MemRead(base, 0x280) & 0xFF) == 1, "reads a routing register");
    // The result is not looked at; reading 4 back where 1 stood before shows that the write
    // arrived.
    OX952_MemWrite(base, 0x280, 4);
    Check((OX952_MemRead(base, 0x280) & 0xFF) == 4, "writes a routing register");
    Check(OX952_Close(1) == 0, "closes card 1");
    // Index 7 lies beyond the three cards counted above.
    Check(OX952_Card_DID(7, &id) != 0, "an unknown card is refused");
}

void NotBeside()
{
    std::string error;
    Check(!BindLibrary(error), "binds nothing");
    std::printf("  %s\n", error.c_str());
    Check(error.find("ZAVEL_OX952.DLL") != std::string::npos, "names the library");
    Check(AllFunctionsFail(), "every function reports failure");
}

void Incomplete(const char *path)
{
    std::string error;
    Check(!BindLibraryFile(path, error), "refuses a library that lacks a function");
    std::printf("  %s\n", error.c_str());
    // The library given must therefore be one that lacks OX952_MemRead.
    Check(error.find("OX952_MemRead") != std::string::npos, "names the missing function");
    // Functions that were found must not stay usable either: a refused library leaves none of them
    // bound.
    Check(AllFunctionsFail(), "every function reports failure");
}

void Wait()
{
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    double longest = 0;
    for (int i = 0; i < 10; ++i) {
        QueryPerformanceCounter(&start);
        platform::Sleep(10);
        QueryPerformanceCounter(&end);
        // Ticks over ticks per second, in milliseconds: 100,000 ticks at 10,000,000 per second are
        // 10 ms.
        const double ms =
            1000.0 * double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
        // Half a millisecond is allowed for a wait that ends slightly early.
        Check(ms >= 9.5, "a 10 ms wait waits");
        longest = ms > longest ? ms : longest;
    }
    std::printf("  longest of 10 waits: %.2f ms\n", longest);
    // The usual Windows timer tick is about 15.6 ms, so a wait rounded up to it exceeds this
    // limit. The longest is judged, as a single slow wait is enough to fail.
    Check(longest < 15.0, "no wait lasts a whole timer tick");
}

} // namespace

int main(int argc, char **argv)
{
    const std::string which = argc > 1 ? argv[1] : "";
    // An unknown name, no name, or "incomplete" without its path ends in the last branch and fails
    // the run.
    if (which == "beside")
        Beside();
    else if (which == "not-beside")
        NotBeside();
    else if (which == "incomplete" && argc > 2)
        Incomplete(argv[2]);
    else if (which == "wait")
        Wait();
    else
        Check(false, "a known case");
    return failures == 0 ? 0 : 1;
}
