#include "ChildProcess.h"

#include <chrono>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

TChildRun RunChild(const char *path)
{
    TChildRun run;
    char *arguments[] = {const_cast<char *>(path), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, path, nullptr, nullptr, arguments, environ) != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return run;
    run.WallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.PeakResidentMb = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    run.Succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}
