// Prints the kilobytes of distinct physical pages resident in the processes given by their
// ids, for scripts that measure programs they did not start themselves (Wine's, for one).
//   joint_resident PID...
// Exit status 0 with the figure on standard output; 1 with the reason on standard error when
// there is none; 2 on wrong arguments.

#include "JointResident.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: joint_resident PID...\n");
        return 2;
    }
    std::vector<pid_t> processes;
    for (int i = 1; i < argc; ++i) {
        char *end = nullptr;
        const long process = std::strtol(argv[i], &end, 10);
        if (*end != '\0' || process <= 0) {
            std::fprintf(stderr, "joint_resident: not a process id: %s\n", argv[i]);
            return 2;
        }
        processes.push_back(static_cast<pid_t>(process));
    }
    const TJointResident joint = JointResidentKb(processes);
    if (!joint.Unavailable.empty()) {
        std::fprintf(stderr, "joint_resident: %s\n", joint.Unavailable.c_str());
        return 1;
    }
    std::printf("%ld\n", joint.Kb);
    return 0;
}
