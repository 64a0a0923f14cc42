/*
 * Creates the folder on the first ScratchFolder call and removes it when the static object is
 * destroyed at normal exit.
 */
#include "ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

struct TScratch
{
    std::string Path;
    TScratch()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char folder[] = "/tmp/vlm-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr) // made 0700, as Qt wants its runtime folder
            throw std::runtime_error("cannot make a scratch folder in /tmp");
        Path = folder;
    }
    ~TScratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
};

} // namespace

const std::string &ScratchFolder()
{
    static const TScratch scratch;
    return scratch.Path;
}

void PrepareEnvironment()
{
    // The final 0 keeps a value already set, while the 1s below replace one. Child processes
    // inherit these settings, so they must be made before any is started.
    setenv("XDG_RUNTIME_DIR", ScratchFolder().c_str(), 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ZAVEL_OX952_SIM_STATE", (ScratchFolder() + "/simulated-cards.state").c_str(), 1);
    unsetenv("ZAVEL_OX952_SIM_SCENARIO");
}
