#pragma once

// Starting a child. A tied child ends when this process ends, however it ends (SIGKILL
// included), so nothing we started for our own use keeps running, holding ports and files,
// after a crash or a kill. On Linux the kernel sends it SIGTERM once we are gone (the
// parent-death signal). Elsewhere, and in a build with TESSIK_TIE_BY_PIPE (the test of that
// form on Linux), it gets our life pipe (common/ParentLife.h): a program of ours ends when
// the pipe closes, any other runs on.

#include <sys/types.h>

#if defined(__linux__) && !defined(TESSIK_TIE_BY_PIPE)
#define TESSIK_PARENT_DEATH_SIGNAL 1
#else
#define TESSIK_PARENT_DEATH_SIGNAL 0
#endif

namespace tessik::detail {

struct SpawnedChild {
    const char* executable;  // a path
    char* const* argv;
    char* const* envp;
    const char* workingDirectory;  // null: ours
    // Standard input, output and error; -1: the null device.
    int inputFd;
    int outputFd;
    int errorFd;
};

// Start `child` in a process group of its own with default signal handling; 0 and its
// process id in `pid`, else the errno of what failed before the program ran.
int spawnTied(const SpawnedChild& child, pid_t& pid);
// The same for a child that may outlive us (an emulator the user keeps).
int spawnApart(const SpawnedChild& child, pid_t& pid);

}  // namespace tessik::detail
