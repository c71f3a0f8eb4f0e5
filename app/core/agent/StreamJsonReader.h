#pragma once

// Reads the stream-JSON output of the Claude Code tool: one JSON object per line, turned
// into events as lines complete. Shared by the fix runner and the agent runners.
// Lines that are not JSON objects are skipped; a line longer than the limit is dropped
// whole, so a runaway writer cannot take all memory.

#include "common/JsonCoding.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

struct StreamBlock {
    enum class Kind { text, toolUse };
    Kind kind = Kind::text;
    std::string text;             // text blocks
    std::string name;             // tool_use blocks
    tessik::json::Json input;     // tool_use blocks
};

struct StreamEvent {
    std::string type;  // "assistant", "tool_result", "result", "system", "user", ...
    tessik::json::Json json;  // the whole object
    // "assistant": the text and tool_use blocks of message.content, in order.
    std::vector<StreamBlock> blocks;
    // "tool_result": "tool_name" and "content".
    std::optional<std::string> toolName;
    std::optional<tessik::json::Json> content;
    // "result": the final answer.
    std::optional<std::string> result;

    // One line as an event; none when it is not a JSON object.
    static std::optional<StreamEvent> fromLine(std::string_view line);
};

class StreamJsonReader {
public:
    static constexpr std::size_t kDefaultMaxLineBytes = 64 * 1024 * 1024;

    explicit StreamJsonReader(std::function<void(StreamEvent)> onEvent,
                              std::size_t maxLineBytes = kDefaultMaxLineBytes);

    // Output as it arrives, in pieces of any size.
    void feed(std::string_view chunk);
    // One whole line (as ChildProcess hands them over).
    void feedLine(std::string_view line);
    // The end of the output: a last line without a line feed counts.
    void finish();

    std::size_t skippedLines() const { return skipped_; }

private:
    std::function<void(StreamEvent)> onEvent_;
    std::size_t maxLineBytes_;
    std::string pending_;
    bool dropping_ = false;
    std::size_t skipped_ = 0;
};

}  // namespace varnel
