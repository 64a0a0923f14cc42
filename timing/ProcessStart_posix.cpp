/*
 * Starts the program with posix_spawn, waits for it with waitpid and measures the time across
 * both.
 */
#include "ProcessStart.h"

#include "Clock.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

TTimedRun RunToEnd(const std::string &program, const std::vector<std::string> &arguments,
                   bool keepOutput)
{
    // These pointers lead into the caller's strings, which outlive the call; posix_spawn needs the
    // array to end in null.
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!keepOutput) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }

    TTimedRun run;
    const double start = NowMs();
    pid_t child = 0;
    // The path is used as given, without a search of PATH, and the child gets this process's
    // environment.
    const bool started = posix_spawn(&child, program.c_str(), keepOutput ? nullptr : &actions,
                                     nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // If the start or the wait fails, the run stays failed with 0 ms.
    if (!started || waitpid(child, &status, 0) != child)
        return run;
    run.WallMs = NowMs() - start;
    // A program ended by a signal counts as failed, though its time is kept.
    run.Succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}
