#include "environment.h"

#include "scenario.h"
#include "state_file.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sim {

namespace {

const char *const Name = "zavel_ox952 (simulated)";

std::string Variable(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

bool ReadFile(const std::string &path, std::string &text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return !file.bad();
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

// Saves after every change; a write that leaves the state as last saved (a register cleared
// that was already clear) is not written again. A failure to save is reported once.
void PersistToStateFile(const TMachine &machine)
{
    static std::string lastSaved;
    static bool reported = false;
    std::string state = StateText(machine);
    if (state == lastSaved)
        return;
    const std::string error = SaveState(state, machine.StatePath);
    if (error.empty()) {
        lastSaved = std::move(state);
    } else if (!reported) {
        reported = true;
        Report("state not saved: " + error);
    }
}

} // namespace

TEnvironment EnvironmentFromProcess()
{
    TEnvironment environment;
    environment.ScenarioPath = Variable("ZAVEL_OX952_SIM_SCENARIO");
    environment.StatePath = Variable("ZAVEL_OX952_SIM_STATE");
    if (environment.StatePath.empty()) {
        std::string base = Variable("XDG_STATE_HOME");
        if (base.empty() && !Variable("HOME").empty())
            base = Variable("HOME") + "/.local/state";
#ifdef _WIN32
        if (base.empty())
            base = Variable("LOCALAPPDATA");
#endif
        if (!base.empty())
            environment.StatePath = base + "/vlm3307q-uart-config/simulated-cards.state";
    }
    return environment;
}

TConfiguration Configure(const TEnvironment &environment)
{
    TConfiguration configuration;
    TMachine &machine = configuration.Machine;
    if (environment.ScenarioPath.empty()) {
        machine = DefaultMachine();
        machine.ScenarioId = "default";
    } else {
        std::string text;
        if (!ReadFile(environment.ScenarioPath, text)) {
            machine.Broken = true;
            configuration.Reports.push_back(environment.ScenarioPath +
                                            ": cannot read the scenario; every call fails");
            return configuration;
        }
        TScenario scenario = ParseScenario(text, environment.ScenarioPath);
        if (!scenario.Error.empty()) {
            configuration.Machine = std::move(scenario.Machine);
            configuration.Reports.push_back(scenario.Error + "; every call fails");
            return configuration;
        }
        machine = std::move(scenario.Machine);
        machine.ScenarioId = Fingerprint(text);
    }

    machine.Recording = false;
    if (environment.StatePath.empty())
        return configuration;
    machine.StatePath = environment.StatePath;
    machine.Persist = &PersistToStateFile;
    std::string state;
    if (ReadFile(environment.StatePath, state)) {
        const std::string error = ApplyState(state, machine);
        if (!error.empty())
            configuration.Reports.push_back("state file " + environment.StatePath + " set aside (" +
                                            error + "); using the scenario's");
    }
    return configuration;
}

void EnsureConfigured()
{
    if (IsConfigured())
        return;
    TConfiguration configuration = Configure(EnvironmentFromProcess());
    for (const std::string &line : configuration.Reports)
        Report(line);
    Reset(std::move(configuration.Machine));
}

} // namespace sim
