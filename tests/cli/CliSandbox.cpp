/*
 * Sets up a scratch folder with copies of the programs, the library and a scenario, then runs the
 * program there and gathers its result and trace. Settings reach the program through this
 * process's environment, so Run sets them before the start and clears the caller's afterwards. The
 * state file is left alone between runs, while the trace starts afresh with each.
 */
#include "CliSandbox.h"

#include "CardLock.h"

#include "TestCardLock.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include "Utf16.h"
#endif

namespace fs = std::filesystem;

namespace {

// Takes and returns UTF-8. An absolute name would replace root instead of going below it.
std::string Below(const std::string &root, const std::string &name)
{
    return (fs::u8path(root) / fs::u8path(name)).u8string();
}

} // namespace

// The built programs, from the build (CLI_PROGRAM, CLI_LIBRARY); relative paths are taken from
// the folder the test runs in.
std::string Absolute(const char *path)
{
    return fs::absolute(fs::u8path(path)).u8string();
}

std::vector<TTraceLine> ReadTraceFile(const std::string &path)
{
    std::vector<TTraceLine> lines;
    std::ifstream file(fs::u8path(path));
    for (std::string text; std::getline(file, text);) {
        TTraceLine line;
        std::istringstream words(text);
        // The first two words are the process and the time, and the rest of the line, spaces
        // included, is the call: "41 7 Open(0) -> failed" gives "41", "7" and "Open(0) -> failed".
        // A file that cannot be opened gives no lines.
        words >> line.Process >> line.Time;
        std::getline(words >> std::ws, line.Call);
        lines.push_back(line);
    }
    return lines;
}

// root takes its value from folder, so folder must stay declared before it in the class.
TCliSandbox::TCliSandbox(const std::string &scenario)
    : root(folder.Path().u8string()), lockFolder(platform::UseTestCardLock())
{
    program = Below(root, fs::u8path(CLI_PROGRAM).filename().u8string());
    library = Below(root, fs::u8path(CLI_LIBRARY).filename().u8string());
    fs::copy_file(fs::u8path(Absolute(CLI_PROGRAM)), fs::u8path(program));
    fs::copy_file(fs::u8path(Absolute(CLI_LIBRARY)), fs::u8path(library));
    fs::copy_file(fs::u8path(Absolute(CLI_HOST)),
                  fs::u8path(Below(root, fs::u8path(CLI_HOST).filename().u8string())));
    // The temporary stream closes at the end of this statement, so the scenario is written out
    // before a program can read it.
    std::ofstream(fs::u8path(Below(root, "cards.scenario"))) << scenario;
    // The lock is the whole test run's: a card operation an earlier test left interrupted is
    // not this test's to be warned of.
    fs::remove_all(fs::u8path(platform::TCardLock::MarksName()));
}

void TCliSandbox::RemoveLibrary()
{
    fs::remove(fs::u8path(library));
}

void TCliSandbox::ReplaceLibrary(const std::string &contents)
{
    std::ofstream(fs::u8path(library), std::ios::binary | std::ios::trunc) << contents;
}

std::string TCliSandbox::Path(const std::string &name) const
{
    return Below(root, name);
}

TCliRun TCliSandbox::Run(const std::vector<std::string> &arguments, const TVariables &variables)
{
    const std::string trace = Below(root, "calls.trace");
    fs::remove(fs::u8path(trace));
    SetVariable("ZAVEL_OX952_SIM_SCENARIO", Below(root, "cards.scenario"));
    SetVariable("ZAVEL_OX952_SIM_STATE", Below(root, "cards.state"));
    SetVariable("ZAVEL_OX952_SIM_TRACE", trace);
    SetVariable("VLM_TEST_CARD_LOCK", lockFolder);
    // Set last, so a caller's value wins over the sandbox's own of the same name.
    for (const auto &[name, value] : variables)
        SetVariable(name, value);
    TCliRun run;
    run.Result = RunChild(program, arguments, root);
    // Unset, not put back to an earlier value. The simulator's settings are made anew by the next
    // Run.
    for (const auto &variable : variables)
        UnsetVariable(variable.first);
    // Restored at once, as the loop above may have unset it and the test's own process uses it
    // between runs too.
    SetVariable("VLM_TEST_CARD_LOCK", lockFolder);
    for (const TTraceLine &line : ReadTraceFile(trace))
        run.Trace.push_back(line.Call);
    return run;
}
