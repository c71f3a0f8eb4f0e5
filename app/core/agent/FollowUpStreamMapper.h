#pragma once

// Turns a follow-up's stream-JSON lines into feed items. Unlike a run, text and the result
// come as "Varnel" text, results carry no stamps, no tokens are summed, and every step goes
// to the follow-up trace. Whether the agent answered at all decides the closing item.

#include "core/agent/AgentRunner.h"

#include <functional>
#include <string>
#include <string_view>

namespace varnel {

class FollowUpStreamMapper {
public:
    using Trace = std::function<void(const std::string& line)>;

    FollowUpStreamMapper(ItemCallback onItem, Trace trace);

    // One output line (without its line feed); counts it, empty ones included.
    void mapLine(std::string_view line);

    bool gotResponse() const { return gotResponse_; }
    int lineCount() const { return lineCount_; }
    // Counts a line that is not mapped because the follow-up was stopped.
    void countLine() { ++lineCount_; }

private:
    void mapAssistant(const tessik::json::Json& event);
    void mapToolResult(const tessik::json::Json& event);
    bool emit(FeedItemType type, std::string title, std::optional<std::string> detail = std::nullopt,
              std::optional<std::string> image = std::nullopt);

    ItemCallback onItem_;
    Trace trace_;
    int lineCount_ = 0;
    bool gotResponse_ = false;
    std::string buffer_;
};

// The item that closes a follow-up once the tool has exited, if any.
std::optional<FeedItem> followUpClosingItem(int status, bool gotResponse, bool cancelled,
                                            const std::string& standardError);

}  // namespace varnel
