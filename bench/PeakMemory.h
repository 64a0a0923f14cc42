#pragma once

// A process's own peak resident memory, as /proc/<pid>/status gives it (VmHWM): the high-water
// mark of its memory since its last exec. getrusage's ru_maxrss is no use for a started process:
// the kernel carries into it the resident memory its parent had when it started it, so a small
// program started by a large one reports the large one's figure.

#include <string>
#include <sys/types.h>

// Kilobytes; 0 when it cannot be read (the process has ended, or is not there).
long PeakResidentKb(pid_t process);
long OwnPeakResidentKb();

// Writes "program host joint" in kilobytes on one line to `file`: the two peaks, and what the
// program and its host hold together once the window is shown (JointResident.h; -1 where that
// cannot be read). False when it could not.
bool WritePeaks(const std::string &file, long programKb, long hostKb, long jointKb);
