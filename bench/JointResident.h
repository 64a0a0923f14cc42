#pragma once

// The memory a group of processes holds together, measured as the distinct physical pages
// resident in any of them (/proc/<pid>/pagemap). Adding their resident sizes counts every page
// they share twice: the C library, and under Wine its DLLs, which are most of a small Wine
// process. A page shared with processes outside the group still counts once, as it does in a
// lone process's resident size, so a group and a single process are measured alike.

#include <string>
#include <sys/types.h>
#include <vector>

struct TJointResident
{
    long Kb = 0;
    // Why there is no figure: a process is gone, or the page frames cannot be read (Linux shows
    // them only to a process with CAP_SYS_ADMIN, and shows others zeros).
    std::string Unavailable;
};

TJointResident JointResidentKb(const std::vector<pid_t> &processes);
