// Windows: where the simulated library keeps its cards' state when told nothing, and that the
// path it names uses one kind of separator.

#include "environment.h"

#include <doctest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Sets a variable (or removes it, given nullptr) for this process, and restores it afterwards.
struct TVariable
{
    TVariable(const char *name, const char *value) : name(name)
    {
        const char *previous = std::getenv(name);
        had = previous != nullptr;
        // The old value is copied before Set runs, because changing the environment can invalidate
        // the pointer getenv returned.
        if (had)
            before = previous;
        Set(value);
    }
    ~TVariable() { Set(had ? before.c_str() : nullptr); }
    // An empty value makes _putenv_s remove the variable, which is how nullptr is carried out.
    void Set(const char *value) { _putenv_s(name, value ? value : ""); }

    // Only the pointer is kept, and the destructor uses it again, so the name must outlive the
    // object; the literals below do.
    const char *name;
    bool had = false;
    std::string before;
};

} // namespace

TEST_CASE("the simulated library keeps its state below LOCALAPPDATA, in backslashes")
{
    struct TCase
    {
        const char *XdgStateHome;
        const char *Home;
        const char *LocalAppData;
        std::string StatePath;
    };
    // The rows give the precedence: HOME wins over LOCALAPPDATA, and so does XDG_STATE_HOME.
    // Forward slashes going in come out as backslashes.
    const TCase cases[] = {
        {nullptr, nullptr, "C:\\Users\\user\\AppData\\Local",
         "C:\\Users\\user\\AppData\\Local\\vlm3307q-uart-config\\simulated-cards.state"},
        {nullptr, "C:/Users/user", "C:\\Users\\user\\AppData\\Local",
         "C:\\Users\\user\\.local\\state\\vlm3307q-uart-config\\simulated-cards.state"},
        {"D:/state", nullptr, "C:\\Users\\user\\AppData\\Local",
         "D:\\state\\vlm3307q-uart-config\\simulated-cards.state"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const TCase &example : cases) {
        SUBCASE((example.StatePath.empty() ? std::string("no folder known") : example.StatePath)
                    .c_str())
        {
            // The four variables must be in place before EnvironmentFromProcess runs; they are
            // restored in reverse order when the subcase ends.
            TVariable state("ZAVEL_OX952_SIM_STATE", nullptr);
            TVariable xdg("XDG_STATE_HOME", example.XdgStateHome);
            TVariable home("HOME", example.Home);
            TVariable local("LOCALAPPDATA", example.LocalAppData);
            std::vector<std::string> reports;
            const sim::TEnvironment environment = sim::EnvironmentFromProcess(reports);
            CHECK(environment.StatePath == example.StatePath);
            // Finding no folder gives exactly one report, finding one gives none.
            CHECK(reports.size() == (example.StatePath.empty() ? 1u : 0u));
        }
    }
}
