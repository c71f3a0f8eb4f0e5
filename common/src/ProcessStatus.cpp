/*
 * Reads a process's state letter, parent and process group from its stat file under /proc, giving
 * nothing when the file cannot be opened, read or parsed.
 */
#include "common/ProcessStatus.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tessik {

std::optional<ProcessStatus> processStatus(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char stat[512];
    ssize_t count = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    if (count <= 0) return std::nullopt;
    stat[count] = '\0';
    // "pid (name) state ppid pgrp ...": the name may hold anything, so look past its last ')'.
    const char* after = std::strrchr(stat, ')');
    ProcessStatus status;
    long parent = 0, group = 0;
    // For "42 (a) b) S 1 42" the scan starts after the second ')' and yields state S, parent 1,
    // group 42.
    if (after == nullptr || std::sscanf(after + 1, " %c %ld %ld", &status.state, &parent, &group) != 3)
        return std::nullopt;
    status.parent = static_cast<pid_t>(parent);
    status.group = static_cast<pid_t>(group);
    return status;
}

}  // namespace tessik
