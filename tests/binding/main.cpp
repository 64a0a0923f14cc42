// The card binding's tests (doctest), built for Linux and for Windows.

#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest.h>

#include "ScratchDirectory.h"

#ifndef _WIN32
#include "binding_probe.h"
#endif

#include <cstdlib>
#include <string>

namespace {

void SetEnvironment(const char *name, const std::string &value)
{
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

} // namespace

int main(int argc, char **argv)
{
#ifndef _WIN32
    if (IsProbeRun(argc, argv))
        return RunProbe();
#endif

    // The simulated libraries start from their default machine and keep its state in a file of
    // this run's own, unless the caller names one to look into afterwards.
    TScratchDirectory state;
    const char *givenState = std::getenv("ZAVEL_OX952_SIM_STATE");
    if (!givenState || !*givenState)
        SetEnvironment("ZAVEL_OX952_SIM_STATE", (state.Path() / "cards.state").string());
    SetEnvironment("ZAVEL_OX952_SIM_SCENARIO", "");

    doctest::Context context(argc, argv);
    return context.run();
}
