#include "TestCardLock.h"

#include "CardLock.h"

#include <cstdlib>

#ifdef _WIN32
#include "Utf16.h"
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace platform {

namespace {

const char *const Variable = "VLM_TEST_CARD_LOCK";

#ifdef _WIN32

std::string Given()
{
    const wchar_t *value = _wgetenv(Widen(Variable).c_str());
    return value ? Narrow(value) : std::string();
}

// The build's folder is a Linux path under Wine; the Windows temporary folder is the prefix's own.
std::string BuildFolder()
{
    wchar_t temporary[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temporary);
    const std::string folder = Narrow(temporary) + "vlm3307q-uart-card-lock";
    CreateDirectoryW(Widen(folder).c_str(), nullptr);
    return folder;
}

void Name(const std::string &folder)
{
    _wputenv_s(Widen(Variable).c_str(), Widen(folder).c_str());
}

#else

std::string Given()
{
    const char *value = std::getenv(Variable);
    return value ? value : "";
}

std::string BuildFolder()
{
    const std::string folder = VLM_TEST_CARD_LOCK_DEFAULT;
    mkdir(folder.c_str(), 0755);
    return folder;
}

void Name(const std::string &folder)
{
    setenv(Variable, folder.c_str(), 1);
}

#endif

} // namespace

std::string UseTestCardLock()
{
    // A folder given is used as it is, even one that is missing: so a test makes the lock fail.
    std::string folder = Given();
    if (folder.empty()) {
        folder = BuildFolder();
        Name(folder);
    }
    TCardLock::UseTestFolder(folder);
    return folder;
}

} // namespace platform
