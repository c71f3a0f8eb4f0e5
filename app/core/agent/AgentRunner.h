#pragma once

// What the run lifecycle and the follow-up questions use of the agent runners. A runner
// object serves one run: `run` blocks its (background) caller until the agent is done,
// reporting each item through `onItem` from the runner's own threads, in order.

#include "core/model/FeedItem.h"
#include "core/model/TestConfig.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnel {

using ItemCallback = std::function<void(FeedItem)>;

// What a Claude Code session was started with, given again when a follow-up resumes it, so
// the agent keeps its instructions and its tool limits.
struct SessionSetup {
    std::string systemPrompt;
    std::vector<std::string> disallowedTools;
    std::vector<std::string> allowedTools;
    bool operator==(const SessionSetup&) const = default;
};

class AgentRunner {
public:
    virtual ~AgentRunner() = default;
    // Returns when the agent has finished, also after `cancel`; throws AgentRunnerError or
    // AgentError only when the run cannot go on.
    virtual void run(const TestConfig& config, const ItemCallback& onItem) = 0;
    // Asks the run to stop and returns at once; harmless to repeat or to call after the end.
    virtual void cancel() = 0;
    // Whether `item`, given after a stop, closes what the user saw and still belongs in the
    // feed (the observer's "Observation ended"); every other item after a stop is dropped.
    virtual bool isClosingItem(const FeedItem&) const { return false; }
    // The setup of the Claude Code session the run started, once it is launched; none for
    // runners whose sessions cannot be resumed.
    virtual std::optional<SessionSetup> sessionSetup() const { return std::nullopt; }
};

// The Claude Code session resumed for a question after a run.
class FollowUpService {
public:
    virtual ~FollowUpService() = default;
    struct Request {
        std::string question;
        std::string sessionId;
        std::optional<std::string> claudePath;
        AgentModel model = AgentModel::sonnet;
        std::optional<std::string> projectPath;
        // The run's system prompt and tool lists, passed again with the session.
        std::optional<SessionSetup> sessionSetup;
        // Set as ANTHROPIC_API_KEY for the tool, as for the run.
        std::optional<std::string> anthropicAPIKey;
    };
    // Streams the answer's items and returns when the tool exits; throws like `run`.
    virtual void runFollowUp(const Request& request, const ItemCallback& onItem) = 0;
    virtual void cancel() = 0;
};

// The runners' own errors; `what()` is the text the user sees.
class AgentRunnerError : public std::runtime_error {
public:
    // noCodexCLI: the Codex runner's own case (its tool is not Claude's).
    enum class Kind { apiError, noClaudeCLI, noAPIKey, noTessikMCP, noUSBDevice, cancelled, noCodexCLI };
    explicit AgentRunnerError(Kind kind, std::string apiErrorText = {});
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class AgentError : public std::runtime_error {
public:
    // noPackageName: an Android run without the package to test.
    enum class Kind { processLaunchFailed, claudeNotFound, noUSBDevice, noPackageName };
    explicit AgentError(Kind kind, std::string launchErrorText = {});
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

std::string description(AgentRunnerError::Kind kind, const std::string& apiErrorText = {});
std::string description(AgentError::Kind kind, const std::string& launchErrorText = {});

// Ends a run that reaches TessikMCP over HTTP when no request can be sent at all (`cause`,
// such as libcurl that could not be loaded): an error item with the real cause, then an
// AgentRunnerError with it, so nothing blames a TessikMCP that may well be running.
[[noreturn]] void failWithoutHttp(const std::string& cause, const ItemCallback& onItem);

// Makes a fresh runner for each run; wired once per program (the real runners, a replay,
// or fakes in tests).
class RunnerFactory {
public:
    virtual ~RunnerFactory() = default;
    // The Claude Code runner (also kept as the run's agent service).
    virtual std::shared_ptr<AgentRunner> claudeCodeRunner() = 0;
    virtual std::shared_ptr<AgentRunner> directAPIRunner(const std::string& apiKey, const std::string& tessikURL) = 0;
    virtual std::shared_ptr<AgentRunner> codexRunner() = 0;
    virtual std::shared_ptr<AgentRunner> httpObserverRunner(const std::string& baseURL) = 0;
    // The Claude Code service that answers follow-up questions.
    virtual std::shared_ptr<FollowUpService> followUpService() = 0;
};

}  // namespace varnel
