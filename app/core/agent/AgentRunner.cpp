/*
 * Turns the error kinds of the agent runners into the sentences the user reads, and builds the
 * exceptions that carry them. Each constructor passes its arguments to the matching description
 * overload, so the text is fixed when the error is made, while the kind is stored beside it for
 * callers that branch on it.
 */
#include "core/agent/AgentRunner.h"

namespace varnel {

std::string description(AgentRunnerError::Kind kind, const std::string& apiErrorText) {
    using Kind = AgentRunnerError::Kind;
    switch (kind) {
    case Kind::apiError: return apiErrorText;
    case Kind::noClaudeCLI: return "Claude CLI not found. Install or set path in Settings.";
    case Kind::noAPIKey: return "Anthropic API key required. Set it in Settings.";
    case Kind::noTessikMCP: return "TessikMCP not reachable at the configured URL.";
    case Kind::noUSBDevice: return "No USB device detected.";
    case Kind::cancelled: return "Test cancelled.";
    case Kind::noCodexCLI: return "Codex CLI not found. Install it (npm install -g @openai/codex) or set the path in Settings.";
    }
    // Reached only by a value outside the enumerators, as each one returns from its own case. With
    // no default label, compilers can warn when a new kind has no text.
    return {};
}

std::string description(AgentError::Kind kind, const std::string& launchErrorText) {
    using Kind = AgentError::Kind;
    switch (kind) {
    case Kind::processLaunchFailed: return "Failed to launch claude: " + launchErrorText;
    case Kind::claudeNotFound:
        return "claude CLI not found. Install it (npm install -g @anthropic-ai/claude-code) or set the path in Settings.";
    case Kind::noUSBDevice: return "No USB device detected. Connect your iPhone via USB and try again.";
    case Kind::noPackageName: return "No Android app selected. Choose the app's package in the device panel and try again.";
    }
    return {};
}

void failWithoutHttp(const std::string& cause, const ItemCallback& onItem) {
    // Sent before the throw, because the install advice is only in this item; the exception
    // carries just the cause.
    onItem(FeedItem(FeedItemType::error, "Varnel cannot send HTTP requests",
                    cause + "\n\nVarnel reaches TessikMCP and the Messages API through libcurl: install it "
                            "(Debian: libcurl4) and start Varnel again."));
    throw AgentRunnerError(AgentRunnerError::Kind::apiError, "Varnel cannot send HTTP requests: " + cause);
}

AgentRunnerError::AgentRunnerError(Kind kind, std::string apiErrorText)
    : std::runtime_error(description(kind, apiErrorText)), kind_(kind) {}

// Uses the parameter, not kind_: the base class is built before the member is set.
AgentError::AgentError(Kind kind, std::string launchErrorText)
    : std::runtime_error(description(kind, launchErrorText)), kind_(kind) {}

}  // namespace varnel
