#pragma once

// The application's one way of running an outside command line and of finding the Claude
// Code command-line tool. Both block their calling thread, so they run on a worker.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnel::SetupService {

inline constexpr double kDefaultTimeoutSeconds = 15;
inline constexpr std::size_t kMaxShellOutputBytes = 16 * 1024 * 1024;

// Runs `command` with `/bin/zsh -c` and the runner's PATH. Standard output when the command
// exits with status 0 and writes valid UTF-8 (exactly as written, "" when it wrote
// nothing); nothing otherwise. Standard error is dropped (commands that want it write
// "2>&1"). Past `timeoutSeconds` the command's whole group is ended, a warning line is
// printed and nothing is returned; past kMaxShellOutputBytes of output it is ended too.
std::optional<std::string> shell(const std::string& command, double timeoutSeconds = kDefaultTimeoutSeconds);
// The same for a command given as its arguments, started without a shell (the program looked
// up on the runner's PATH): for the commands run every few seconds, where a shell a time
// costs more than the command.
std::optional<std::string> run(const std::vector<std::string>& arguments,
                               double timeoutSeconds = kDefaultTimeoutSeconds);

// The PATH commands see: ~/.local/bin, ~/.claude/bin, /opt/homebrew/bin, /usr/local/bin,
// then the application's own PATH (a missing HOME or PATH counts as empty).
std::string runnerSearchPath();

// The line printed when a command outlives its time-out.
std::string timeoutWarning(double timeoutSeconds, const std::string& command);

// A regular file this process may run.
bool isExecutableFile(const std::filesystem::path& path);

// Where the Claude Code tool is looked for first, in order.
std::vector<std::filesystem::path> claudeCandidatePaths();
// The first candidate that is an executable file, else the trimmed answer of
// "which claude" when not empty; nothing otherwise.
std::optional<std::string> findClaudeBinary();

}  // namespace varnel::SetupService
