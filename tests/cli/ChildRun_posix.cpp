/*
 * Starts a program with fork and execv and reads its two output files back once waitpid has
 * collected it. The waited flag is set on the first Wait; from then on Kill, Running and the
 * destructor leave the id alone, since the system may have given it to another process. A fork
 * that failed leaves id at -1, which Started reports as not started.
 */
#include "ChildRun.h"

#include <fstream>
#include <iterator>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string FileText(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

TRunningChild::TRunningChild(const std::string &program, const std::vector<std::string> &arguments,
                             const std::string &stem)
    : stem(stem)
{
    const std::string outPath = stem + ".out";
    const std::string errPath = stem + ".err";
    // Built before the fork: between fork and execv the child of a process with threads may make
    // only async-signal-safe calls, and allocating memory is not one. The pointers stay valid
    // because the caller's strings outlive the constructor.
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    id = fork();
    if (id == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || dup2(in, 0) < 0)
            _exit(127);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. Such a program still counts as started and gives exit
        // status 127; _exit skips the exit handlers and the buffered output copied from the
        // parent.
        _exit(127);
    }
}

TRunningChild::~TRunningChild()
{
    if (Started() && !waited) {
        Kill();
        Wait();
    }
}

bool TRunningChild::Started() const
{
    return id > 0;
}

unsigned long TRunningChild::Id() const
{
    return static_cast<unsigned long>(id);
}

TChildResult TRunningChild::Wait()
{
    TChildResult result;
    if (!Started() || waited)
        return result;
    int status = 0;
    waited = true;
    if (waitpid(id, &status, 0) != id)
        return result;
    // A process ended by a signal, as Kill does, keeps ExitStatus at -1, but what it printed is
    // still read.
    if (WIFEXITED(status))
        result.ExitStatus = WEXITSTATUS(status);
    result.Output = FileText(stem + ".out");
    result.Errors = FileText(stem + ".err");
    return result;
}

bool TRunningChild::Running() const
{
    // A process that ended stays a zombie until waited for: it answers no signal but is there.
    siginfo_t info{};
    // WNOWAIT leaves an ended process for Wait to collect. With WNOHANG, si_pid stays 0 while the
    // process still runs.
    return Started() && !waited &&
           waitid(P_PID, static_cast<id_t>(id), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

void TRunningChild::Kill()
{
    if (Started() && !waited)
        kill(id, SIGKILL);
}

TChildResult RunChild(const std::string &program, const std::vector<std::string> &arguments,
                      const std::string &scratch)
{
    TRunningChild child(program, arguments, scratch + "/std");
    return child.Wait();
}
