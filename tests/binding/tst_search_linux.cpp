// Linux: where the program's own binding (BindLibrary) finds the card library. A library planted
// in the current directory, and in a folder below it, is never loaded, whatever LD_LIBRARY_PATH
// holds; the system's search is still made while LD_LIBRARY_PATH stays clear of the current
// directory; the library beside the executable is bound by absolute path in any case.

#include "ScratchDirectory.h"
#include "binding_probe.h"
#include "test_paths.h"
#include "zavel_ox952.h"

#include <doctest.h>

#include <filesystem>

using zavel_ox952::LibraryFileName;
namespace fs = std::filesystem;

namespace {

// A program folder with a copy of the test program and the card library beside it; a "system"
// folder with the library; and a current directory with a library planted in it and below it.
struct TFolders
{
    TScratchDirectory Root;
    fs::path Program = Root.Path() / "program";
    fs::path System = Root.Path() / "system";
    fs::path Current = Root.Path() / "current";

    TFolders()
    {
        for (const fs::path &folder : {Program, System, Current, Current / "relative"})
            fs::create_directory(folder);
        fs::copy_file(TestProgramPath(), Program / "binding_test");
        for (const fs::path &folder : {Program, System, Current, Current / "relative"})
            fs::copy_file(SimulatedLibraryPath(), folder / LibraryFileName);
    }
};

enum TExpected
{
    NothingBound, // and no reason given about LD_LIBRARY_PATH
    SearchRefused,
    BoundFromSystem,
    BoundBesideProgram,
};

struct TCase
{
    const char *LibraryPath; // "{system}" stands for the system folder; null: not set
    bool RunFromProgramFolder;
    TExpected Expected;
};

std::string Expand(std::string text, const fs::path &system)
{
    const std::string placeholder = "{system}";
    for (std::string::size_type at; (at = text.find(placeholder)) != std::string::npos;)
        text.replace(at, placeholder.size(), system.string());
    return text;
}

} // namespace

TEST_CASE("the test program's own folder holds no card library")
{
    CHECK_FALSE(fs::exists(fs::path(TestProgramPath()).parent_path() / LibraryFileName));
}

TEST_CASE("the card library is never loaded from the current directory")
{
    const TCase cases[] = {
        {nullptr, false, NothingBound},
        // The loader ignores an empty LD_LIBRARY_PATH.
        {"", false, NothingBound},
        {"{system}", false, BoundFromSystem},
        {"/nonexistent:{system}", false, BoundFromSystem},
        {"/nonexistent;{system}", false, BoundFromSystem},
        // The loader would read each of these against the current directory.
        {"{system}:", false, SearchRefused},
        {":{system}", false, SearchRefused},
        {"/nonexistent::{system}", false, SearchRefused},
        {"{system};", false, SearchRefused},
        {".", false, SearchRefused},
        {"relative", false, SearchRefused},
        {"{system}:relative", false, SearchRefused},
        // Beside the executable, by absolute path, whatever the environment.
        {nullptr, true, BoundBesideProgram},
        {"{system}:", true, BoundBesideProgram},
        {"relative", true, BoundBesideProgram},
    };
    TFolders folders;
    for (const TCase &example : cases) {
        const std::string name =
            (example.LibraryPath ? "LD_LIBRARY_PATH=\"" + std::string(example.LibraryPath) + "\""
                                 : std::string("LD_LIBRARY_PATH unset")) +
            (example.RunFromProgramFolder ? " beside the program" : "");
        SUBCASE(name.c_str())
        {
            const std::string libraryPath =
                example.LibraryPath ? Expand(example.LibraryPath, folders.System) : "";
            const std::string program = example.RunFromProgramFolder
                                            ? (folders.Program / "binding_test").string()
                                            : TestProgramPath();
            INFO("LD_LIBRARY_PATH=" << (example.LibraryPath ? "\"" + libraryPath + "\"" : "unset")
                                    << ", program " << program);

            const TProbeResult result = Probe(program, folders.Current.string(),
                                              example.LibraryPath ? libraryPath.c_str() : nullptr);

            REQUIRE(result.Started);
            INFO("error: " << result.Error);
            std::vector<std::string> mapped;
            if (example.Expected == BoundFromSystem)
                mapped = {(folders.System / LibraryFileName).string()};
            if (example.Expected == BoundBesideProgram)
                mapped = {(folders.Program / LibraryFileName).string()};
            CHECK(result.Mapped == mapped);
            CHECK(result.Bound == !mapped.empty());
            const bool refusalGiven = result.Error.find("LD_LIBRARY_PATH") != std::string::npos;
            CHECK(refusalGiven == (example.Expected == SearchRefused));
            if (!result.Bound)
                CHECK(result.Error.find(LibraryFileName) != std::string::npos);
        }
    }
}
