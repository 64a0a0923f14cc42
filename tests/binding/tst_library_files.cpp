// Binding a library file by its path: all ten functions or none, and a library that cannot be
// bound, or is bound no longer, is released.

#include "card_calls.h"
#include "test_paths.h"
#include "zavel_ox952.h"

#include <doctest.h>

#ifdef _WIN32
#include "Utf16.h"

#include <windows.h>
#endif

using namespace zavel_ox952;

namespace {

// What the system's loader says of a library file that does not exist.
std::string NoSuchFileReason(const std::string &path)
{
#ifdef _WIN32
    // In the words of the Windows in use, whatever its language.
    return SystemMessage(ERROR_MOD_NOT_FOUND, path);
#else
    return path + ": cannot open shared object file: No such file or directory";
#endif
}

// Leaves nothing bound for the next case.
struct TUnbindAfter
{
    ~TUnbindAfter() { Unbind(); }
};

} // namespace

TEST_CASE("the simulated library by absolute path is bound and answers every call")
{
    TUnbindAfter unbind;
    std::string error;
    REQUIRE_MESSAGE(BindLibraryFile(SimulatedLibraryPath(), error), error);
    CHECK(IsBound());
    CheckRealCalls(4);
}

TEST_CASE("a library that cannot be bound leaves every function failing")
{
    struct TCase
    {
        std::string Path;
        std::string Reason;
        TBindFailureKind Kind;
    };
    const std::string nonexistent = FormLibraryPath("nonexistent");
    const TCase cases[] = {
        {nonexistent, NoSuchFileReason(nonexistent), TBindFailureKind::Missing},
        {FormLibraryPath("lacks_memread"),
         "missing function OX952_MemRead (tried OX952_MemRead, _OX952_MemRead@8, OX952_MemRead@8, "
         "_OX952_MemRead)",
         TBindFailureKind::MissingFunction},
    };
    for (const TCase &example : cases) {
        SUBCASE(example.Path.c_str())
        {
            TUnbindAfter unbind;
            std::string error;
            REQUIRE_MESSAGE(BindLibraryFile(SimulatedLibraryPath(), error), error);

            CHECK_FALSE(BindLibraryFile(example.Path, error));

            INFO(error);
            CHECK(error == "cannot bind the card library " + example.Path + ": " + example.Reason);
            CHECK_FALSE(IsBound());
            CHECK(BoundExportNames().empty());
            CHECK(FunctionsThatDidNotFail() == "");

            TBindFailure failure;
            CHECK_FALSE(BindLibraryFile(example.Path, failure));
            CHECK(failure.Kind == example.Kind);
            CHECK(failure.Error == error);
        }
    }
}

TEST_CASE("a library lacking a function is released again")
{
    const std::string path = FormLibraryPath("lacks_memread");
    std::string error;
    REQUIRE_FALSE(BindLibraryFile(path, error));
    CHECK_FALSE(IsLoaded(path));
}

TEST_CASE("the library bound is released when unbinding, and when another is bound")
{
    const std::string first = FormLibraryPath("plain");
    const std::string second = FormLibraryPath("mixed");
    std::string error;
    REQUIRE_MESSAGE(BindLibraryFile(first, error), error);
    CHECK(IsLoaded(first));

    REQUIRE_MESSAGE(BindLibraryFile(second, error), error);
    CHECK_FALSE(IsLoaded(first));
    CHECK(IsLoaded(second));

    Unbind();
    CHECK_FALSE(IsLoaded(second));
}
