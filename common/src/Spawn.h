#pragma once

// What running a command to its end (Process.cpp) and a child that runs beside us
// (ChildProcess.cpp) share: pipes, the pid descriptor, and the start of a child in a
// process group of its own.

#include "FileDescriptor.h"

#include "common/Result.h"

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessik::detail {

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

// Both ends close-on-exec.
Result<Pipe> makePipe();

// A descriptor that becomes readable when `pid` ends; -1 where the system has none.
int openPidFd(pid_t pid);

// Variables set (a value) or removed (no value) on top of our own environment.
using Environment = std::map<std::string, std::optional<std::string>>;

// What a child gets, whoever started it: its arguments, environment and folder, the given
// input descriptor (or /dev/null, for -1) on standard input, the given descriptors (or
// /dev/null, for -1) on standard output and error, its own process group, and default
// signal dispositions; tied to our life unless `endsWithParent` is false.
struct SpawnRequest {
    const std::vector<std::string>& arguments;
    const Environment& environment;
    const std::optional<std::filesystem::path>& workingDirectory;
    int outputFd;
    int errorFd;
    int inputFd = -1;
    bool endsWithParent = true;
};

// The child's process id, or an Error: "not-found" when the program is not found, "spawn"
// for any other failure.
Result<pid_t> spawnInOwnGroup(const SpawnRequest& request);

}  // namespace tessik::detail
