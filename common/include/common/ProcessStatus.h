#pragma once

// What the kernel says of one process in /proc/<pid>/stat.

#include <optional>
#include <sys/types.h>

namespace tessik {

struct ProcessStatus {
    char state = 0;  // 'R', 'S', ... ; 'Z' or 'X' once it has ended
    pid_t parent = 0;
    pid_t group = 0;

    // A process that has ended but is not reaped yet still answers kill().
    bool hasEnded() const { return state == 'Z' || state == 'X'; }
};

// None when there is no such process or /proc cannot be read.
std::optional<ProcessStatus> processStatus(pid_t pid);

}  // namespace tessik
