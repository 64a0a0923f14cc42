// Windows: what the programs do on a Windows older than the functions they would rather use, with
// those functions hidden: the library search without SetDefaultDllDirectories (Windows XP, Vista,
// an unpatched 7), and the millisecond clock without GetTickCount64 (Windows XP).

#include "TickCount.h"
#include "card_calls.h"
#include "library_search.h"
#include "shared_library.h"
#include "test_paths.h"
#include "zavel_ox952.h"

#include <doctest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

using namespace zavel_ox952;

namespace {

// The binding behaves as on a Windows without the safe library search for one case.
struct TWithoutSafeSearch
{
    TWithoutSafeSearch() { HideSafeLibrarySearchForTest(true); }
    ~TWithoutSafeSearch() { HideSafeLibrarySearchForTest(false); }
};

struct TWithoutGetTickCount64
{
    TWithoutGetTickCount64() { platform::HideGetTickCount64ForTest(true); }
    ~TWithoutGetTickCount64() { platform::HideGetTickCount64ForTest(false); }
};

std::string Lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string ProgramFolder()
{
    return std::filesystem::path(TestProgramPath()).parent_path().string();
}

} // namespace

TEST_CASE("without the safe library search the library beside the executable is bound by its "
          "full path")
{
    TWithoutSafeSearch old;
    REQUIRE_FALSE(HasSafeLibrarySearch());
    const TLibraryChoice choice = ChooseLibrary(LibraryFileName);
    CHECK(Lowercase(choice.Path) == Lowercase(ProgramFolder() + "\\" + LibraryFileName));

    TBindFailure failure;
    REQUIRE_MESSAGE(BindLibrary(failure), failure.Error);
    CHECK(IsLoaded(ProgramFolder() + "\\" + LibraryFileName));
    CheckRealCalls(5);
    Unbind();
}

TEST_CASE("without the safe library search a bare name is never opened")
{
    TWithoutSafeSearch old;
    std::string reason;
    const TLibrary library = OpenLibrary(LibraryFileName, reason);
    CHECK(library == nullptr);
    if (library)
        CloseLibrary(library);
    CHECK(reason.find(LibraryFileName) != std::string::npos);
}

TEST_CASE("where Windows has the safe library search, the binding uses it")
{
    // Wine and every Windows these tests run on have it; the cases above hide it.
    CHECK(HasSafeLibrarySearch());
}

// scripts/wine-steps.sh runs this case alone, with the executable copied into a folder of its own
// and the library placed only in the current directory.
TEST_CASE("without the safe library search a library only in the current directory is never "
          "loaded" *
          doctest::skip())
{
    TWithoutSafeSearch old;
    const std::filesystem::path current = std::filesystem::current_path() / LibraryFileName;
    REQUIRE(std::filesystem::exists(current));
    REQUIRE_FALSE(
        std::filesystem::exists(std::filesystem::path(ProgramFolder()) / LibraryFileName));

    TBindFailure failure;
    CHECK_FALSE(BindLibrary(failure));
    INFO(failure.Error);
    CHECK(failure.Kind == TBindFailureKind::Missing);
    CHECK_FALSE(IsLoaded(current.string()));
    CHECK(FunctionsThatDidNotFail() == "");
}

// scripts/wine-steps.sh runs this case alone, with the executable copied into a folder of its own,
// the library in the system folder of the program's bitness, and another copy in the current
// directory.
TEST_CASE("without the safe library search the library in the system folder is bound by its "
          "full path" *
          doctest::skip())
{
    TWithoutSafeSearch old;
    REQUIRE_FALSE(
        std::filesystem::exists(std::filesystem::path(ProgramFolder()) / LibraryFileName));
    const std::string planted = SystemFolder() + "\\" + LibraryFileName;
    REQUIRE(std::filesystem::exists(planted));
    const std::filesystem::path current = std::filesystem::current_path() / LibraryFileName;
    REQUIRE(std::filesystem::exists(current));

    TBindFailure failure;
    REQUIRE_MESSAGE(BindLibrary(failure), failure.Error);
    CHECK(IsLoaded(planted));
    CHECK_FALSE(IsLoaded(current.string()));
    CheckRealCalls(3);
    Unbind();
}

TEST_CASE("without GetTickCount64 the millisecond clock counts milliseconds and never goes back")
{
    TWithoutGetTickCount64 old;
    const uint64_t start = platform::TickCount64();
    const DWORD startTick = GetTickCount();
    uint64_t previous = start;
    for (int i = 0; i < 20; ++i) {
        Sleep(10);
        const uint64_t now = platform::TickCount64();
        CHECK(now >= previous);
        previous = now;
    }
    const uint64_t elapsed = platform::TickCount64() - start;
    const DWORD elapsedTick = GetTickCount() - startTick;
    MESSAGE("200 ms of sleeps: " << elapsed << " ms by the clock, " << elapsedTick
                                 << " ms by GetTickCount");
    CHECK(elapsed >= 195);
    // GetTickCount moves in ticks of up to 16 ms.
    CHECK(elapsed + 40 >= elapsedTick);
    CHECK(elapsed <= elapsedTick + 40);
}

TEST_CASE("without GetTickCount64 a timed wait of the thread library lasts its time")
{
    // The 32-bit build's thread library times its waits through platform::TickCount64.
    TWithoutGetTickCount64 old;
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock<std::mutex> lock(mutex);
    const auto start = std::chrono::steady_clock::now();
    const bool woken = never.wait_for(lock, std::chrono::milliseconds(150), [] { return false; });
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    MESSAGE("a wait of 150 ms lasted " << waited << " ms");
    CHECK_FALSE(woken);
    CHECK(waited >= 145);
    CHECK(waited < 2000);
}
