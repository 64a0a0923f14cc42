#include "environment.h"

#include "file_system.h"
#include "printable.h"
#include "scenario.h"
#include "shutdown_code.h"
#include "state_keeper.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include "Utf16.h"
#endif

namespace sim {

namespace {

const char *const Name = "zavel_ox952 (simulated)";
#ifdef _WIN32
// Windows takes both separators, but one kind in every path the library names reads better.
const char Separator = '\\';
#else
const char Separator = '/';
#endif
#ifdef _WIN32
const char *const NoBaseFolder =
    "neither XDG_STATE_HOME, HOME nor LOCALAPPDATA names a folder for it";
#else
const char *const NoBaseFolder = "neither XDG_STATE_HOME nor HOME names a folder for it";
#endif

// UTF-8, like every path the library handles.
std::string Variable(const char *name)
{
#ifdef _WIN32
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    const wchar_t *value = _wgetenv(wideName.c_str());
    if (!value)
        return "";
    return Narrow(value);
#else
    const char *value = std::getenv(name);
    return value ? value : "";
#endif
}

// `folder` and what lies below it ("a/b"), written with the system's separator throughout.
std::string Below(const std::string &folder, const std::string &below)
{
    std::string path = folder + "/" + below;
    if (Separator != '/')
        std::replace(path.begin(), path.end(), '/', Separator);
    return path;
}

// A base folder from a variable. A relative one would put the state below whatever folder the
// program happens to start in, so it counts as not set (as the XDG base directory rules say).
std::string BaseFolder(const char *variable, std::vector<std::string> &reports)
{
    const std::string value = Variable(variable);
    if (value.empty() || IsAbsolutePath(value))
        return value;
    reports.push_back(std::string(variable) + " " + Quoted(value) +
                      " is not an absolute path; ignored");
    return "";
}

// Identifies a scenario by its text, so a state file is only applied to the scenario it came
// from.
std::string Fingerprint(const std::string &text)
{
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

void Report(const std::string &line)
{
    std::fprintf(stderr, "%s: %s\n", Name, line.c_str());
}

// Reads the scenario into the machine; returns what to report if it cannot be used (the machine
// is broken then).
std::string LoadScenario(const std::string &path, TMachine &machine)
{
    const TFileText file = ReadRegularFile(path);
    if (file.Outcome != TFileText::TOutcome::Read) {
        machine.Broken = true;
        return Printable(path) + ": cannot read the scenario: " + file.Reason +
               "; every call fails";
    }
    TScenario scenario = ParseScenario(file.Text, path);
    machine = std::move(scenario.Machine);
    if (!scenario.Error.empty())
        return scenario.Error + "; every call fails";
    machine.ScenarioId = Fingerprint(file.Text);
    return {};
}

} // namespace

TEnvironment EnvironmentFromProcess(std::vector<std::string> &reports)
{
    TEnvironment environment;
    environment.ScenarioPath = Variable("ZAVEL_OX952_SIM_SCENARIO");
    environment.StatePath = Variable("ZAVEL_OX952_SIM_STATE");
    environment.TracePath = Variable("ZAVEL_OX952_SIM_TRACE");
    environment.TracedProcess = Variable("VLM3307Q_CARD_HOST_PROGRAM");
    if (environment.TracedProcess.find_first_not_of("0123456789") != std::string::npos)
        environment.TracedProcess.clear();
    if (!environment.StatePath.empty())
        return environment;
    std::string base = BaseFolder("XDG_STATE_HOME", reports);
    if (base.empty()) {
        base = BaseFolder("HOME", reports);
        if (!base.empty())
            base = Below(base, ".local/state");
    }
#ifdef _WIN32
    if (base.empty())
        base = BaseFolder("LOCALAPPDATA", reports);
#endif
    if (base.empty())
        reports.push_back(std::string("cards' state not kept: ") + NoBaseFolder);
    else
        environment.StatePath = Below(base, "vlm3307q-uart-config/simulated-cards.state");
    return environment;
}

namespace {

// The trace file, for a machine whatever its configuration, a broken one too.
void AttachTrace(const std::string &path, const std::string &tracedProcess,
                 TConfiguration &configuration)
{
    if (path.empty())
        return;
    auto file = std::make_shared<TAppendFile>();
    if (std::string error = file->Open(path); !error.empty()) {
        configuration.Reports.push_back("call trace not written: " + Printable(error));
        return;
    }
    // Each line says which process made the call, and when, by the clock every process reads. In
    // a card host the calls are its program's, and named so.
    const std::string process = tracedProcess.empty() ? std::to_string(ProcessId()) : tracedProcess;
    configuration.Machine.TraceSink = [file, process](const std::string &line) {
        file->Append(process + " " + WallClock() + " " + line + "\n");
    };
}

TConfiguration ConfigureMachine(const TEnvironment &environment)
{
    TConfiguration configuration;
    TMachine &machine = configuration.Machine;
    if (environment.ScenarioPath.empty()) {
        machine = DefaultMachine();
        machine.ScenarioId = "default";
    } else if (std::string error = LoadScenario(environment.ScenarioPath, machine);
               !error.empty()) {
        configuration.Reports.push_back(error);
        return configuration;
    }

    machine.Recording = false;
    if (environment.StatePath.empty())
        return configuration;
    std::string what, error;
    if (Inspect(environment.StatePath, what, error) == TPathKind::Other) {
        // A directory, FIFO or device is not ours to read, move or replace.
        configuration.Reports.push_back(
            "cards' state not kept: " +
            Printable(error.empty() ? environment.StatePath + " is " + what + ", not a regular file"
                                    : error));
        return configuration;
    }
    auto keeper = std::make_shared<TStateKeeper>(environment.StatePath, &Report);
    for (std::string &line : keeper->Load(machine))
        configuration.Reports.push_back(std::move(line));
    machine.Keeper = std::move(keeper);
    return configuration;
}

} // namespace

TConfiguration Configure(const TEnvironment &environment)
{
    TConfiguration configuration = ConfigureMachine(environment);
    AttachTrace(environment.TracePath, environment.TracedProcess, configuration);
    return configuration;
}

void EnsureConfigured()
{
    if (IsConfigured())
        return;
    std::vector<std::string> reports;
    TConfiguration configuration = Configure(EnvironmentFromProcess(reports));
    reports.insert(reports.end(), configuration.Reports.begin(), configuration.Reports.end());
    for (const std::string &line : reports)
        Report(line);
    Reset(std::move(configuration.Machine));
    ArmShutdownCode(Machine());
}

} // namespace sim
