/*
 * Walks each process's mapped ranges, reads the matching pagemap entries and puts the physical
 * frame numbers into one set shared by all the processes. A frame mapped twice, in one process or
 * in several, is therefore counted once. The first process that cannot be read ends the work with
 * a reason and leaves the figure at 0.
 */
#include "JointResident.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
#include <unordered_set>

namespace {

constexpr uint64_t PagePresent = uint64_t(1) << 63;
// The low 55 bits of an entry hold the frame number when the page is present; the flags above them
// must go, or one frame could enter the set under two values.
constexpr uint64_t FrameMask = (uint64_t(1) << 55) - 1;
// Counted in entries: 65536 of 8 bytes make a 512 KiB buffer, which covers 256 MiB of addresses
// with 4 KiB pages.
constexpr unsigned long Chunk = 65536;

class TFile
{
public:
    explicit TFile(const std::string &path) : Fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~TFile()
    {
        if (Fd >= 0)
            close(Fd);
    }
    TFile(const TFile &) = delete;
    TFile &operator=(const TFile &) = delete;
    const int Fd;
};

// Adds the frames of `process`'s resident pages to `frames`; false with `why` set when they
// cannot be read.
bool AddFrames(pid_t process, std::unordered_set<uint64_t> &frames, std::string &why)
{
    const std::string base = "/proc/" + std::to_string(process);
    std::ifstream maps(base + "/maps");
    const TFile pagemap(base + "/pagemap");
    if (!maps || pagemap.Fd < 0) {
        why = base + "/pagemap: " + std::strerror(errno);
        return false;
    }
    const long pageSize = sysconf(_SC_PAGESIZE);
    bool anyPresent = false;
    bool anyFrame = false;
    std::string line;
    std::vector<uint64_t> entries;
    while (std::getline(maps, line)) {
        unsigned long start = 0;
        unsigned long end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &start, &end) != 2 || end <= start)
            continue;
        // The vsyscall page sits above what pagemap covers.
        if (line.find("[vsyscall]") != std::string::npos)
            continue;
        // In pieces: Wine reserves address ranges of many gigabytes, mostly never touched.
        for (unsigned long page = start / pageSize; page < end / pageSize;) {
            const unsigned long count = std::min<unsigned long>(end / pageSize - page, Chunk);
            entries.resize(count);
            // pagemap has one 8-byte entry per virtual page, so with 4 KiB pages address 0x400000
            // is page 1024, at offset 8192.
            const ssize_t read = pread(pagemap.Fd, entries.data(), count * sizeof(uint64_t),
                                       static_cast<off_t>(page * sizeof(uint64_t)));
            if (read <= 0)
                break;
            for (size_t i = 0; i < static_cast<size_t>(read) / sizeof(uint64_t); ++i) {
                if (!(entries[i] & PagePresent))
                    continue;
                anyPresent = true;
                const uint64_t frame = entries[i] & FrameMask;
                anyFrame = anyFrame || frame != 0;
                frames.insert(frame);
            }
            page += count;
        }
    }
    // Hidden frames read as 0 and would all collapse into a single set member, so present pages
    // without one nonzero frame are reported as a failure, not as a tiny figure.
    if (anyPresent && !anyFrame) {
        why = "page frames are hidden (reading them needs CAP_SYS_ADMIN)";
        return false;
    }
    if (!anyPresent) {
        why = "process " + std::to_string(process) + " has no resident page";
        return false;
    }
    return true;
}

} // namespace

TJointResident JointResidentKb(const std::vector<pid_t> &processes)
{
    TJointResident result;
    std::unordered_set<uint64_t> frames;
    for (const pid_t process : processes)
        if (!AddFrames(process, frames, result.Unavailable))
            return result;
    result.Kb = static_cast<long>(frames.size() * (sysconf(_SC_PAGESIZE) / 1024));
    return result;
}
