#pragma once

// The engine of the Claude-driven setup fixes. Planned: Claude Code, read-only and limited
// to 5 turns, answers with a JSON array of commands, which the user reviews before
// `executeCommands` runs the approved ones. Auto-approved: Claude Code runs for up to 15
// turns and repairs the machine itself; the runner relays what it does.
//
// Everything the runner says goes out as single lines through `onOutput`, each with its
// fixed prefix ("[plan]", "[claude]", "[tool]", "[result]", "[run i/n]", "[output]", "[ok]",
// "[fail]", "[done]", "[skip]", "[warn]", "[error]"; Claude Code's own text in auto-approve
// mode comes unchanged). The lines are also appended to a 0600 transcript in
// ~/.varnel/logs/. The operations block until they end, so they run on a worker; `onOutput`
// is called on that worker, in order. `cancel()` from any thread ends the Claude Code run or
// the command running (with its process group); the fix then ends as stopped.

#include "core/fix/FixLimits.h"
#include "core/fix/ProposedCommand.h"
#include "core/platform/PrivateFile.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

using FixOutput = std::function<void(const std::string& line)>;

class ServiceSettings;

struct FixRunnerOptions {
    FixLimits limits;
    // The Linear MCP address the planning prompt names.
    std::string linearMCPURL;
    // Where the transcript goes; none: ~/.varnel/logs.
    std::optional<std::filesystem::path> transcriptFolder;

    // The limits and the Linear address as the settings hold them (main thread).
    static FixRunnerOptions from(const ServiceSettings& services, const DefaultsStore& defaults);
};

class FixRunner {
public:
    static constexpr char kStoppedLine[] = "[warn] Fix stopped";

    explicit FixRunner(FixRunnerOptions options);
    // Stops what is running and waits for the operation to return: nothing a fix started
    // outlives its runner.
    ~FixRunner();
    FixRunner(const FixRunner&) = delete;
    FixRunner& operator=(const FixRunner&) = delete;

    // Asks Claude Code for a plan fixing `issue`; the proposals, possibly none.
    std::vector<ProposedCommand> planFix(const std::string& claudePath, const std::string& issue,
                                         const FixOutput& onOutput);
    // Runs the approved commands one after another, each through a fresh `zsh -c`; true when
    // every one succeeded or none was approved.
    bool executeCommands(const std::vector<ProposedCommand>& commands, const FixOutput& onOutput);
    // Lets Claude Code fix the machine itself with `prompt`; true when it exited with status 0.
    bool runAutoApprove(const std::string& claudePath, const std::string& prompt, const FixOutput& onOutput);

    // Ends what is running and every later step; returns at once. Safe from any thread.
    void cancel();
    bool isStopped() const { return stopped_; }
    // The transcript file, once a line has been written.
    std::optional<std::filesystem::path> transcriptPath() const;

    // Claude Code's final answer as proposals: the answer itself when it is a JSON array of
    // objects, else the text from its first "[" to its last "]".
    static std::vector<ProposedCommand> parseProposedCommands(std::string_view answer, const FixOutput& onOutput);
    static std::string buildFixAllPrompt(const std::vector<std::string>& issues, const std::string& linearMCPURL);

private:
    struct ClaudeRun;
    enum class RunEnd { finished, stopped, timedOut };
    // Counts an operation as running for its scope.
    class Activity;

    // Starts Claude Code, relays its events through `onEvent` while it runs, and waits for it.
    RunEnd runClaude(ClaudeRun& run);
    // Sends a line to the caller and the transcript.
    void say(const FixOutput& onOutput, const std::string& line);
    void appendToTranscript(const std::string& line);

    FixRunnerOptions options_;
    std::atomic<bool> stopped_{false};
    std::mutex activityMutex_;
    std::condition_variable idle_;
    int running_ = 0;
    mutable std::mutex transcriptMutex_;
    std::optional<PrivateFile> transcript_;  // opened with the first line
    std::optional<std::filesystem::path> transcriptPath_;
};

}  // namespace varnel
