/*
 * Finds a child process by scanning /proc: the stat line of each numbered entry yields a name and
 * a parent, and the first entry that matches both ends the scan.
 */
#include "ProcessList.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>

unsigned long ChildNamed(unsigned long parent, const std::string &name)
{
    const std::string shortName = name.substr(0, 15);
    DIR *processes = opendir("/proc");
    if (!processes)
        return 0;
    unsigned long found = 0;
    while (dirent *entry = readdir(processes)) {
        // atol gives 0 for entries such as "self", which are no process number.
        const long process = std::atol(entry->d_name);
        if (process <= 0)
            continue;
        // "pid (name) state parent ...": the name may hold spaces and brackets, so it is taken up
        // to the last closing bracket.
        std::ifstream file("/proc/" + std::to_string(process) + "/stat");
        std::string stat;
        // A process that ended after it was listed leaves this line empty, and the bracket test
        // skips it.
        std::getline(file, stat);
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        const std::string processName = stat.substr(open + 1, close - open - 1);
        char state = 0;
        unsigned long processParent = 0;
        // Of "7 (a) b) S 3" the name is "a) b" and the parent 3.
        if (std::sscanf(stat.c_str() + close + 1, " %c %lu", &state, &processParent) != 2)
            continue;
        if (processParent == parent && processName.rfind(shortName, 0) == 0) {
            found = static_cast<unsigned long>(process);
            // Leaves only the loop, so that the directory is still closed.
            break;
        }
    }
    closedir(processes);
    return found;
}
