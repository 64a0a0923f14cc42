#include "TestCardLock.h"

#include "CardLock.h"

#include <cstdlib>

#ifdef _WIN32
#include "Utf16.h"
#include <windows.h>
#else
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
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

std::string pauseFile;

// Between the lock file's open and its flock: says so on standard output, then waits until the
// file VLM_TEST_PAUSE_BEFORE_LOCK names is there (a minute at most).
void PauseBeforeLock()
{
    std::printf("opened\n");
    std::fflush(stdout);
    for (int i = 0; i < 12000 && access(pauseFile.c_str(), F_OK) != 0; ++i)
        usleep(5000);
}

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
#ifndef _WIN32
    if (const char *pause = std::getenv("VLM_TEST_PAUSE_BEFORE_LOCK")) {
        pauseFile = pause;
        TCardLock::SetTestHookBeforeLock(&PauseBeforeLock);
    }
#endif
    return folder;
}

} // namespace platform
