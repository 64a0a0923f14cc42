/*
 * Scans a process's status file for the line that starts with VmHWM and returns its number, or 0
 * when the file or the line is missing.
 */
#include "PeakMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

long StatusPeakKb(const std::string &status)
{
    std::ifstream file(status);
    std::string line;
    // strtol skips the blanks after the colon and stops before the unit.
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

bool WritePeaks(const std::string &file, long programKb, long hostKb, long jointKb)
{
    std::FILE *out = std::fopen(file.c_str(), "w");
    if (!out)
        return false;
    const bool written = std::fprintf(out, "%ld %ld %ld\n", programKb, hostKb, jointKb) > 0;
    // fclose comes first so that the file is closed even after a failed write, and its result
    // shows errors in flushing the buffer.
    return std::fclose(out) == 0 && written;
}
