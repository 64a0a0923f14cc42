// Windows: the library beside the executable is bound, one only in the current directory never
// is, and the program's waits last what they ask for.

#include "card_calls.h"
#include "test_paths.h"
#include "wait.h"
#include "zavel_ox952.h"

#include <doctest.h>

#include <windows.h>

#include <filesystem>

using namespace zavel_ox952;

TEST_CASE("the library beside the executable is bound and answers every call")
{
    std::string error;
    REQUIRE_MESSAGE(BindLibrary(error), error);
    CHECK(BoundExportNames().front() == "OX952_CardsInSystem");
    CheckRealCalls(3);
    Unbind();
}

// scripts/windows-tests.sh runs this case alone, with the executable copied into a folder of
// its own and the library placed only in the current directory.
TEST_CASE("a library only in the current directory is never loaded" * doctest::skip())
{
    const std::filesystem::path current = std::filesystem::current_path() / LibraryFileName;
    REQUIRE(std::filesystem::exists(current));
    REQUIRE_FALSE(std::filesystem::exists(std::filesystem::path(TestProgramPath()).parent_path() /
                                          LibraryFileName));

    std::string error;
    CHECK_FALSE(BindLibrary(error));
    INFO(error);
    CHECK(error.find(LibraryFileName) != std::string::npos);
    CHECK_FALSE(IsLoaded(current.string()));
    CHECK(FunctionsThatDidNotFail() == "");
}

TEST_CASE("a 10 ms wait lasts 10 ms, not a whole timer tick")
{
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    double longest = 0;
    for (int i = 0; i < 10; ++i) {
        QueryPerformanceCounter(&start);
        platform::Sleep(10);
        QueryPerformanceCounter(&end);
        const double ms =
            1000.0 * double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
        CHECK(ms >= 9.5);
        longest = ms > longest ? ms : longest;
    }
    MESSAGE("longest of 10 waits: " << longest << " ms");
    CHECK(longest < 15.0);
}
