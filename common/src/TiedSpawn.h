#pragma once

// Starting a child that ends when this process ends, however it ends (SIGKILL included):
// the kernel sends the child SIGTERM once we are gone, so nothing we started for our own
// use keeps running, holding ports and files, after a crash or a kill.

#include <sys/types.h>

namespace tessik::detail {

struct TiedChild {
    const char* executable;  // a path
    char* const* argv;
    char* const* envp;
    const char* workingDirectory;  // null: ours
    // Standard input, output and error; -1: the null device.
    int inputFd;
    int outputFd;
    int errorFd;
};

// Starts `child` in a process group of its own with default signal handling; 0 and its
// process id in `pid`, else the errno of what failed before the program ran.
int spawnTied(const TiedChild& child, pid_t& pid);

}  // namespace tessik::detail
