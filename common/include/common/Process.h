#pragma once

// The one way every deliverable starts a child process.
//
// A child runs from an argument vector (never through a shell), with /dev/null on
// standard input, in a process group of its own, and with its output drained while it
// runs, so output of any size never stalls it. When a time-out passes, the whole group
// gets SIGTERM and, if anything is still alive after the grace period, SIGKILL.

#include "common/Result.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessik {

enum class ErrorStream {
    Separate,          // standard error is captured on its own
    MergedIntoOutput,  // standard error joins standard output, interleaved as written
};

struct ProcessRequest {
    // arguments[0] is the program: a path when it holds a "/", else it is looked up in
    // the PATH the child will see. Empty PATH entries (the working folder) are skipped.
    std::vector<std::string> arguments;
    // Variables set (a value) or removed (no value) on top of this process's environment.
    std::map<std::string, std::optional<std::string>> environment;
    std::optional<std::filesystem::path> workingDirectory;
    ErrorStream errorStream = ErrorStream::Separate;
    // No value: wait as long as the child runs.
    std::optional<std::chrono::milliseconds> timeout;
    // Between SIGTERM and SIGKILL of a timed-out group.
    std::chrono::milliseconds killGrace{1000};
    // How long to keep reading once the child has ended while something it left behind
    // (a background grandchild) still holds the output pipes open.
    std::chrono::milliseconds lingerAfterExit{100};
};

struct ProcessResult {
    std::optional<int> exitStatus;  // set when the child exited on its own
    std::optional<int> signal;      // set when a signal ended it
    bool timedOut = false;          // the time-out passed and the group was ended
    std::string standardOutput;
    std::string standardError;  // empty with ErrorStream::MergedIntoOutput

    bool succeeded() const { return !timedOut && exitStatus == 0; }
};

// Runs the child to its end (or its time-out). An Error only when it could not start:
// code "not-found" when the program is not found, "spawn" for any other failure.
Result<ProcessResult> runProcess(const ProcessRequest& request);

// The path a program name resolves to in `searchPath` (a colon-separated PATH), the
// way runProcess resolves it; none when no entry holds an executable regular file.
std::optional<std::filesystem::path> findExecutable(const std::string& program,
                                                    const std::string& searchPath);

}  // namespace tessik
