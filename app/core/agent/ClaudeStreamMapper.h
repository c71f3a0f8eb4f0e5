#pragma once

// Turns the Claude Code tool's stream-JSON output, one line at a time, into feed items for a
// test run: streamed text, tool calls and results with elapsed stamps, screenshots, token
// totals and the "Test Complete" line. Unreadable lines are skipped. Not thread-safe: one
// reader feeds it.

#include "common/JsonCoding.h"
#include "core/agent/AgentRunner.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

class SessionLogger;

class ClaudeStreamMapper {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `log` may be null (nothing is logged); `clock` is replaced in tests.
    explicit ClaudeStreamMapper(ItemCallback onItem, SessionLogger* log = nullptr,
                                Clock clock = [] { return std::chrono::steady_clock::now(); });

    // One output line (without its line feed).
    void mapLine(std::string_view line);

    // The "result" text of the last "result" event, if it was text.
    const std::optional<std::string>& resultText() const { return resultText_; }
    std::int64_t inputTokens() const { return inputTokens_; }
    std::int64_t outputTokens() const { return outputTokens_; }

    // "+<since last event>ms (total: <since start>ms)"; moves the last-event time to now.
    std::string elapsedStamp();

private:
    void mapSystem(const tessik::json::Json& event);
    void mapAssistant(const tessik::json::Json& event);
    void mapContentBlockStart(const tessik::json::Json& event);
    void mapToolResult(const tessik::json::Json& event);
    void mapResult(const tessik::json::Json& event);
    void mapPermissionRequest(const tessik::json::Json& event);
    void emit(FeedItemType type, std::string title, std::optional<std::string> detail = std::nullopt,
              std::optional<std::string> image = std::nullopt);

    ItemCallback onItem_;
    SessionLogger* log_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastEvent_;
    std::string buffer_;
    std::optional<std::string> resultText_;
    std::int64_t inputTokens_ = 0;
    std::int64_t outputTokens_ = 0;
};

// The closing item of a run once the tool has exited: the "Final Report" when the tool
// succeeded, was stopped or left a result (none when that text is blank), else the
// classified failure. `status` is the exit status, or the signal number that killed it.
std::optional<FeedItem> runClosingItem(int status, const std::optional<std::string>& resultText,
                                       bool cancelled, const std::string& standardError);

// What a failed exit of the Claude Code tool most likely means, for the user; shared by
// the run and the follow-up. Terms match as whole words or phrases, so "generate" is no
// rate limit and "author" no login problem.
std::string classifyExit(int status, const std::string& standardError);

}  // namespace varnel
