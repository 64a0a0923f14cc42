// Windows: the library beside the executable is bound, one only in the current directory never
// is, the 32-bit program on 64-bit Windows binds from SysWOW64 and not from the 64-bit System32,
// one left in an earlier 32-bit install's folder is named and never loaded, and the program's
// waits last what they ask for.
// Tried on 2026-12-17 (not committed), each case of that earlier install's folder failed without
// what it guards: this planted case without the binding's setting the file in the failure, the
// failure's texts (tst_bind_failure.cpp) without the field's line in the card host's coding, the
// folder's case with CSIDL_PROGRAM_FILES asked for, and the box's table
// (tst_library_failure_text.cpp) without its sentence, or with it said always.

#include "ScratchDirectory.h"
#include "card_calls.h"
#include "earlier_install.h"
#include "test_paths.h"
#include "wait.h"
#include "zavel_ox952.h"

#include <doctest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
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

namespace {

bool IsWow64()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::string Lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// SysWOW64 as the caller knows it, independent of what the binding asks Windows.
std::string Wow64FolderGiven()
{
    const char *folder = std::getenv("VLM_WOW64_FOLDER");
    REQUIRE_MESSAGE(folder != nullptr, "VLM_WOW64_FOLDER is not set");
    return folder;
}

bool BesideTestProgram()
{
    return std::filesystem::exists(std::filesystem::path(TestProgramPath()).parent_path() /
                                   LibraryFileName);
}

} // namespace

// scripts/windows-32bit-tests.sh runs the three cases below alone in its WOW64 prefix, with the
// executable copied into a folder of its own and the 32-bit library placed in one system folder:
// a run that fell back to 32-bit Windows must fail here, not pass unnoticed.
TEST_CASE("this is a 32-bit process on 64-bit Windows (WOW64)" * doctest::skip())
{
    CHECK(sizeof(void *) == 4);
    CHECK(IsWow64());
}

TEST_CASE("under WOW64 the library in SysWOW64 is bound" * doctest::skip())
{
    REQUIRE(IsWow64());
    REQUIRE_FALSE(BesideTestProgram());
    const std::string planted = Wow64FolderGiven() + "\\" + LibraryFileName;
    REQUIRE(std::filesystem::exists(planted));

    std::string error;
    REQUIRE_MESSAGE(BindLibrary(error), error);
    CHECK(IsLoaded(planted));
    CheckRealCalls(3);
    Unbind();
}

TEST_CASE("under WOW64 a library only in the 64-bit System32 is not bound, and SysWOW64 is named" *
          doctest::skip())
{
    REQUIRE(IsWow64());
    REQUIRE_FALSE(BesideTestProgram());
    REQUIRE_FALSE(std::filesystem::exists(Wow64FolderGiven() + "\\" + LibraryFileName));

    TBindFailure failure;
    CHECK_FALSE(BindLibrary(failure));
    INFO(failure.Error);
    CHECK(failure.Kind == TBindFailureKind::Missing);
    CHECK(Lowercase(failure.SystemFolder) == Lowercase(Wow64FolderGiven()));
    CHECK(failure.Wow64Folder.empty());
    CHECK(FunctionsThatDidNotFail() == "");
}

namespace {

bool OnWindows64()
{
    return sizeof(void *) == 8 || IsWow64();
}

} // namespace

// Where the 32-bit installer put the programs on 64-bit Windows, asked of the shell, against what
// Windows puts into every process's environment.
TEST_CASE("the earlier 32-bit install's folder is in Program Files (x86), on 64-bit Windows only")
{
    const char *programFilesX86 = std::getenv("ProgramFiles(x86)");
    if (OnWindows64()) {
        REQUIRE_MESSAGE(programFilesX86 != nullptr, "ProgramFiles(x86) is not set");
        CHECK(Lowercase(EarlierInstallFolder()) ==
              Lowercase(std::string(programFilesX86) + "\\VLM-3307Q - UART config"));
    } else {
        CHECK(EarlierInstallFolder().empty());
    }
}

// scripts/wine-steps.sh runs this case alone, with the executable copied into a folder of its
// own and the library only in the current directory, so that nothing binds.
TEST_CASE("a library left in an earlier 32-bit install's folder is named, never loaded" *
          doctest::skip())
{
    const std::filesystem::path current = std::filesystem::current_path() / LibraryFileName;
    REQUIRE(std::filesystem::exists(current));
    REQUIRE_FALSE(BesideTestProgram());
    TScratchDirectory programFilesX86;
    const std::filesystem::path earlier = programFilesX86.Path() / "VLM-3307Q - UART config";
    std::filesystem::create_directory(earlier);
    const std::string left = (earlier / LibraryFileName).string();
    SetProgramFilesX86ForTests(programFilesX86.Path().string());

    struct TCase
    {
        const char *Name;
        bool Planted;
        std::string Named;
    };
    const TCase cases[] = {
        {"nothing left there", false, ""},
        // 32-bit Windows has no earlier 32-bit install to leave one.
        {"the library left there", true, OnWindows64() ? left : ""},
    };
    for (const TCase &example : cases) {
        SUBCASE(example.Name)
        {
            if (example.Planted)
                std::filesystem::copy_file(current, left);
            TBindFailure failure;
            CHECK_FALSE(BindLibrary(failure));
            INFO(failure.Error);
            CHECK(failure.Kind == TBindFailureKind::Missing);
            CHECK(failure.EarlierInstallLibrary == example.Named);
            CHECK((failure.Error.find(left) != std::string::npos) == !example.Named.empty());
            CHECK_FALSE(IsLoaded(left));
            CHECK(FunctionsThatDidNotFail() == "");
        }
    }
    SetProgramFilesX86ForTests({});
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
