/*
 * Starts a program with posix_spawn, waits for it and times the span from just before the start
 * until it has been reaped. The two overloads only build the argument list and the redirections;
 * Run does the rest and returns a default, failed result when the start or the wait fails.
 */
#include "ChildProcess.h"

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

TChildRun Run(const char *path, char *const *arguments, const posix_spawn_file_actions_t *actions)
{
    TChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, path, actions, nullptr, arguments, environ) != 0)
        return run;
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return run;
    run.WallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // WEXITSTATUS means something only after a normal exit, so a child ended by a signal counts as
    // failed, though its time is set.
    run.Succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

} // namespace

TChildRun RunChild(const char *path)
{
    char *arguments[] = {const_cast<char *>(path), nullptr};
    return Run(path, arguments, nullptr);
}

TChildRun RunChild(const char *path, const std::vector<std::string> &arguments, bool keepOutput)
{
    std::vector<char *> argv{const_cast<char *>(path)};
    // These pointers borrow from `arguments`, so the strings must stay unchanged until Run
    // returns.
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    if (keepOutput)
        return Run(path, argv.data(), nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const TChildRun run = Run(path, argv.data(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    return run;
}
