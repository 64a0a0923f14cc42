/*
 * Starts the test program a second time in a chosen folder and environment, and turns what that
 * process prints into a TProbeResult. Probe forks and executes the program with one marker
 * argument, which the child's main must recognise through IsProbeRun before it calls RunProbe.
 * RunProbe prints a keyword and a value per line, and the parent reads these from a pipe until its
 * end.
 */
#include "binding_probe.h"

#include "zavel_ox952.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const ProbeArgument = "--probe-bind-library";

} // namespace

bool IsProbeRun(int argc, char **argv)
{
    return argc == 2 && std::strcmp(argv[1], ProbeArgument) == 0;
}

int RunProbe()
{
    std::string error;
    const bool bound = zavel_ox952::BindLibrary(error);
    std::printf("bound %d\nerror %s\n", bound ? 1 : 0, error.c_str());
    // Each file is mapped in several parts.
    std::set<std::string> mapped;
    // Read only after BindLibrary, so a library it loaded is already listed.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const std::string::size_type path = line.find('/');
        if (path != std::string::npos &&
            line.find(zavel_ox952::LibraryFileName, path) != std::string::npos)
            mapped.insert(line.substr(path));
    }
    for (const std::string &path : mapped)
        std::printf("mapped %s\n", path.c_str());
    return 0;
}

namespace {

std::vector<std::string> ProbeEnvironment(const char *libraryPath)
{
    std::vector<std::string> environment;
    // The 16 characters compared include the equals sign, so a longer name that begins with
    // LD_LIBRARY_PATH is kept.
    for (char **variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "LD_LIBRARY_PATH=", 16) != 0)
            environment.emplace_back(*variable);
    if (libraryPath)
        environment.push_back(std::string("LD_LIBRARY_PATH=") + libraryPath);
    return environment;
}

std::string RunAndRead(const std::string &program, const std::string &directory,
                       const std::vector<std::string> &environment, int &status)
{
    std::vector<char *> variables;
    for (const std::string &variable : environment)
        variables.push_back(const_cast<char *>(variable.c_str()));
    variables.push_back(nullptr);
    char *arguments[] = {const_cast<char *>(program.c_str()), const_cast<char *>(ProbeArgument),
                         nullptr};

    int output[2];
    if (pipe(output) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        if (chdir(directory.c_str()) == 0)
            execve(program.c_str(), arguments, variables.data());
        // Reached only when chdir or execve failed; _exit keeps the child from returning into the
        // test run, and 127 makes Started false.
        _exit(127);
    }
    // The parent's own write end must go, or read would never see the end of the output.
    close(output[1]);
    std::string text;
    char buffer[4096];
    ssize_t length;
    while ((length = read(output[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(length));
    close(output[0]);
    waitpid(child, &status, 0);
    return text;
}

} // namespace

TProbeResult Probe(const std::string &program, const std::string &directory,
                   const char *libraryPath)
{
    // Stays -1 when no pipe could be made; WIFEXITED rejects that value on Linux, so Started is
    // false.
    int status = -1;
    std::istringstream lines(RunAndRead(program, directory, ProbeEnvironment(libraryPath), status));
    TProbeResult result;
    result.Started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::string word;
    while (lines >> word) {
        std::string rest;
        std::getline(lines, rest);
        // Drops the separating space: the line "bound 1" gives the word "bound" and the rest " 1",
        // cut to "1".
        rest = rest.empty() ? rest : rest.substr(1);
        if (word == "bound")
            result.Bound = rest == "1";
        else if (word == "error")
            result.Error = rest;
        else if (word == "mapped")
            result.Mapped.push_back(rest);
    }
    return result;
}
