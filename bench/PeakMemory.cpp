#include "PeakMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <unistd.h>

namespace {

long StatusPeakKb(const std::string &status)
{
    std::ifstream file(status);
    std::string line;
    while (std::getline(file, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

} // namespace

long PeakResidentKb(pid_t process)
{
    return StatusPeakKb("/proc/" + std::to_string(process) + "/status");
}

long OwnPeakResidentKb()
{
    return StatusPeakKb("/proc/self/status");
}

pid_t ChildNamed(const std::string &name)
{
    const std::string shortName = name.substr(0, 15);
    DIR *processes = opendir("/proc");
    if (!processes)
        return 0;
    pid_t found = 0;
    while (dirent *entry = readdir(processes)) {
        const pid_t process = std::atoi(entry->d_name);
        if (process <= 0)
            continue;
        // "pid (name) state parent ...": the name may hold spaces and brackets, so it is taken up
        // to the last closing bracket.
        std::ifstream file("/proc/" + std::to_string(process) + "/stat");
        std::string stat;
        std::getline(file, stat);
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        const std::string processName = stat.substr(open + 1, close - open - 1);
        char state = 0;
        long parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2)
            continue;
        if (parent == getpid() && processName.rfind(shortName, 0) == 0) {
            found = process;
            break;
        }
    }
    closedir(processes);
    return found;
}

bool WritePeaks(const std::string &file, long programKb, long hostKb)
{
    std::FILE *out = std::fopen(file.c_str(), "w");
    if (!out)
        return false;
    const bool written = std::fprintf(out, "%ld %ld\n", programKb, hostKb) > 0;
    return std::fclose(out) == 0 && written;
}
