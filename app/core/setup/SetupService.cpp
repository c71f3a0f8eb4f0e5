/*
 * Runs outside commands with a fixed search path and finds the Claude Code tool. Both shell and
 * run end in runRequest, which turns a start failure, a time-out, too much output, a non-zero
 * status or invalid UTF-8 into the same empty optional. findClaudeBinary tries fixed places first
 * and starts a shell when none of them holds the tool.
 */
#include "core/setup/SetupService.h"

#include "core/platform/AppPaths.h"
#include "common/Text.h"

#include "common/Characters.h"
#include "common/Process.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace varnel::SetupService {

namespace {
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    // A std::string must not be built from a null pointer, which getenv returns for an unset
    // variable.
    return value ? value : "";
}
}  // namespace

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    // The regular file test is needed because X_OK also succeeds on folders that may be searched.
    // With the error code, a missing path gives false instead of an exception.
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::string runnerSearchPath() {
    std::string home = variable("HOME");
    return home + "/.local/bin:" + home + "/.claude/bin:/opt/homebrew/bin:/usr/local/bin:" + variable("PATH");
}

std::string timeoutWarning(double timeoutSeconds, const std::string& command) {
    return "[Varnel] ⚠️ Shell command timed out after " + std::to_string(static_cast<long long>(timeoutSeconds)) +
           "s: " + tessik::firstCharacters(command, 80);
}

namespace {

// `shown` names the command in the time-out's warning.
std::optional<std::string> runRequest(std::vector<std::string> arguments, const std::string& shown,
                                      double timeoutSeconds) {
    tessik::ProcessRequest request;
    request.arguments = std::move(arguments);
    request.environment = {{"PATH", runnerSearchPath()}};
    // Fractions of a second survive, so 2.5 becomes 2500 ms, and a negative limit becomes 0.
    request.timeout = std::chrono::milliseconds(static_cast<long long>(std::max(timeoutSeconds, 0.0) * 1000));
    // The largest output read here is a simulator listing of a few hundred kilobytes.
    request.maxOutputBytes = kMaxShellOutputBytes;
    auto result = tessik::runProcess(request);
    if (!result) return std::nullopt;
    if (result->timedOut) {
        std::printf("%s\n", timeoutWarning(timeoutSeconds, shown).c_str());
        // Flushed at once, since standard output that goes to a pipe or file is buffered and the
        // warning could appear much later.
        std::fflush(stdout);
        return std::nullopt;
    }
    if (result->outputTooLarge || result->exitStatus != 0) return std::nullopt;
    if (!tessik::isValidUtf8(result->standardOutput)) return std::nullopt;
    return std::move(result->standardOutput);
}

}  // namespace

std::optional<std::string> shell(const std::string& command, double timeoutSeconds) {
    return runRequest({"/bin/zsh", "-c", command}, command, timeoutSeconds);
}

std::optional<std::string> run(const std::vector<std::string>& arguments, double timeoutSeconds) {
    std::string shown;
    // Joined with single spaces for the warning alone; the program receives the original
    // arguments, so missing quotes here do no harm.
    for (const auto& argument : arguments) shown += (shown.empty() ? "" : " ") + argument;
    return runRequest(arguments, shown, timeoutSeconds);
}

// This order differs from runnerSearchPath: here .claude/bin comes before .local/bin, so the tool
// found can differ from the one a plain "claude" command would start.
std::vector<std::filesystem::path> claudeCandidatePaths() {
    auto home = AppPaths::home().string();
    return {home + "/.claude/bin/claude", home + "/.local/bin/claude", "/usr/local/bin/claude",
            "/opt/homebrew/bin/claude"};
}

std::optional<std::string> findClaudeBinary() {
    for (const auto& candidate : claudeCandidatePaths())
        if (isExecutableFile(candidate)) return candidate.string();
    auto answer = shell("which claude");
    if (!answer) return std::nullopt;
    // The answer of which ends in a newline, which shell keeps and which would spoil the path.
    auto path = tessik::trimmed(*answer);
    if (path.empty()) return std::nullopt;
    return path;
}

}  // namespace varnel::SetupService
