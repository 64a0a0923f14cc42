// Makes library calls through the card binding from a process of its own, so a test sees what a
// program using the library would: its exit, its standard error and the files it leaves.
//   sim_call LIBRARY count
//   sim_call LIBRARY count-then-fault
//   sim_call LIBRARY [--wait] write CARD bar11|bar13 OFFSET VALUE [OFFSET VALUE]...
// count prints "cards N"; count-then-fault then faults in its own code, outside any library call,
// and would print "survived" if the fault let it go on. write opens the card, writes each register
// of the region in turn and closes the card; with --wait it prints "ready" once the card is open
// and waits for a line on standard input before writing. Exits 0 when every call succeeded, 1 when
// the library refused one (what it refused goes to standard output, so standard error holds only
// the library's own lines), 2 when the library cannot be bound or the command is wrong.

#include "zavel_ox952.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zavel_ox952;

namespace {

int Refused(const char *call, uint32_t status)
{
    std::printf("%s refused with status %u\n", call, static_cast<unsigned>(status));
    return 1;
}

int Usage()
{
    std::printf(
        "usage: sim_call LIBRARY count | [--wait] write CARD bar11|bar13 OFFSET VALUE...\n");
    return 2;
}

uint32_t Number(const std::string &text)
{
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

int Count()
{
    uint32_t count = 0;
    if (const uint32_t status = OX952_CardsInSystem(&count))
        return Refused("CardsInSystem", status);
    std::printf("cards %u\n", static_cast<unsigned>(count));
    return 0;
}

// A bad address written by the program itself, after a library call of its own.
int CountThenFault()
{
    if (const int counted = Count())
        return counted;
    std::fflush(stdout);
#if defined(__i386__) || defined(__x86_64__)
    asm volatile("movl $0, 0x10" ::: "memory");
#else
    *static_cast<volatile int *>(nullptr) = 0;
#endif
    std::printf("survived\n");
    return 0;
}

void WaitForGo()
{
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        std::printf("no go: standard input closed\n");
}

int Write(const std::vector<std::string> &arguments, bool wait)
{
    if (arguments.size() < 4 || arguments.size() % 2 != 0 ||
        (arguments[1] != "bar11" && arguments[1] != "bar13"))
        return Usage();
    const uint32_t card = Number(arguments[0]);
    if (const uint32_t status = OX952_Open(card, 0))
        return Refused("Open", status);
    uint32_t base = 0, size = 0;
    const uint32_t status = arguments[1] == "bar11" ? OX952_BAR11_BaseAdr(card, &base, &size)
                                                    : OX952_BAR13_BaseAdr(card, &base, &size);
    if (status != 0) {
        OX952_Close(card);
        return Refused("BaseAdr", status);
    }
    if (wait)
        WaitForGo();
    int result = 0;
    for (size_t i = 2; i < arguments.size() && result == 0; i += 2)
        if (const uint32_t written =
                OX952_MemWrite(base, Number(arguments[i]), Number(arguments[i + 1])))
            result = Refused("MemWrite", written);
    if (const uint32_t closed = OX952_Close(card); closed != 0 && result == 0)
        result = Refused("Close", closed);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return Usage();
    std::string error;
    if (!BindLibraryFile(argv[1], error)) {
        std::printf("%s\n", error.c_str());
        return 2;
    }
    std::vector<std::string> arguments(argv + 2, argv + argc);
    const bool wait = arguments.front() == "--wait";
    if (wait)
        arguments.erase(arguments.begin());
    if (arguments.size() == 1 && arguments[0] == "count")
        return Count();
    if (arguments.size() == 1 && arguments[0] == "count-then-fault")
        return CountThenFault();
    if (!arguments.empty() && arguments[0] == "write")
        return Write({arguments.begin() + 1, arguments.end()}, wait);
    return Usage();
}
