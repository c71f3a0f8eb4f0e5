/*
 * Sorts each stream-JSON line by its type and hands the resulting feed items to the callback at
 * once. Whole messages and tool results go to their own mapping methods, while streamed text is
 * gathered in a buffer from the start of a content block to its stop, so those lines must arrive
 * in order. Once something has counted as an answer the response flag stays set; a session line
 * does not count. The closing function takes such a flag, with the exit status, after the process
 * has ended.
 */
#include "core/agent/FollowUpStreamMapper.h"

#include "common/Characters.h"
#include "core/agent/ClaudeStreamMapper.h"
#include "core/agent/JsonFields.h"
#include "core/agent/prompts/ToolActivity.h"
#include "common/Text.h"

namespace varnel {

using tessik::json::Json;
using namespace ToolActivity;
using JsonFields::member;
using JsonFields::text;

FollowUpStreamMapper::FollowUpStreamMapper(ItemCallback onItem, Trace trace)
    : onItem_(std::move(onItem)), trace_(std::move(trace)) {}

// Returns true so that a caller can record the answer in the same statement; the session item
// ignores the value and so leaves gotResponse_ as it was.
bool FollowUpStreamMapper::emit(FeedItemType type, std::string title, std::optional<std::string> detail,
                                std::optional<std::string> image) {
    onItem_(FeedItem(type, std::move(title), std::move(detail), std::move(image)));
    return true;
}

void FollowUpStreamMapper::mapLine(std::string_view line) {
    ++lineCount_;
    if (line.empty()) return;
    std::optional<Json> event;
    // Invalid JSON, JSON that is no object, such as [1], and an object without a type all end in
    // the same trace line and produce no item.
    if (auto parsed = tessik::json::parse(line); parsed && parsed->is_object()) event = std::move(*parsed);
    auto type = event ? text(*event, "type") : std::nullopt;
    if (!type) {
        trace_("unparseable line #" + std::to_string(lineCount_) + ": " + tessik::firstCharacters(line, 200));
        return;
    }
    trace_("event #" + std::to_string(lineCount_) + ": type=" + *type);
    if (*type == "system") {
        if (auto sessionId = text(*event, "session_id")) {
            trace_("  session_id: " + *sessionId);
            emit(FeedItemType::setup, kSessionIdTitle, *sessionId);
        }
    } else if (*type == "assistant") {
        mapAssistant(*event);
    } else if (*type == "content_block_start") {
        // Drops text left by a block whose stop never came, which would otherwise run into this
        // one.
        buffer_.clear();
        const Json* block = member(*event, "content_block");
        if (block == nullptr || text(*block, "type") != "tool_use") return;
        if (auto name = text(*block, "name")) {
            trace_("  content_block_start tool_use: " + *name);
            gotResponse_ = emit(FeedItemType::toolCall, friendlyToolName(*name), markedDetail(*name));
        }
    } else if (*type == "content_block_delta") {
        if (auto delta = text(event->value("delta", Json()), "text")) buffer_ += *delta;
    } else if (*type == "content_block_stop") {
        // Deltas "Hel" and "lo" give one item, "Hello", here. A tool block whose deltas had no
        // text leaves the buffer empty and adds nothing.
        if (buffer_.empty()) return;
        trace_("  content_block_stop text: " + tessik::firstCharacters(buffer_, 100));
        gotResponse_ = emit(FeedItemType::agentText, "Varnel", std::exchange(buffer_, {}));
    } else if (*type == "tool_result") {
        mapToolResult(*event);
    } else if (*type == "result") {
        std::string result = text(*event, "result").value_or("");
        trace_("  result: " + tessik::firstCharacters(result, 100));
        // An empty result is no answer: if nothing else came, the flag stays false and an
        // uncancelled exit with status 0 closes with "No response".
        if (!result.empty()) gotResponse_ = emit(FeedItemType::agentText, "Varnel", result);
    } else {
        trace_("  unhandled type: " + *type);
    }
}

void FollowUpStreamMapper::mapAssistant(const Json& event) {
    const Json* message = member(event, "message");
    const Json* content = message ? member(*message, "content") : nullptr;
    if (content == nullptr || !content->is_array()) return;
    for (const Json& block : *content) {
        auto blockType = text(block, "type");
        if (blockType == "text") {
            auto blockText = text(block, "text");
            // An empty text block is skipped on its own; the blocks after it are still mapped, in
            // message order.
            if (!blockText || blockText->empty()) continue;
            trace_("  assistant text: " + tessik::firstCharacters(*blockText, 100));
            gotResponse_ = emit(FeedItemType::agentText, "Varnel", *blockText);
        } else if (blockType == "tool_use") {
            auto name = text(block, "name");
            if (!name) continue;
            trace_("  tool_use: " + *name);
            const Json* input = member(block, "input");
            auto formatted = formatToolInput(input ? std::optional<Json>(*input) : std::nullopt);
            gotResponse_ = emit(FeedItemType::toolCall, friendlyToolName(*name), markedDetail(*name) + " " + formatted.value_or(""));
        }
    }
}

void FollowUpStreamMapper::mapToolResult(const Json& event) {
    std::string tool = text(event, "tool_name").value_or(text(event, "name").value_or(""));
    trace_("  tool_result: " + tool);
    // Set before the content is looked at, so a tool result with missing or unknown content still
    // counts as an answer.
    gotResponse_ = true;
    auto textResult = [&](const std::string& result) {
        emit(FeedItemType::toolResult, friendlyToolName(tool), markedDetail(tool) + " " + tessik::firstCharacters(result, 200));
    };
    const Json* content = member(event, "content");
    if (content == nullptr) return;
    if (content->is_string()) return textResult(content->get<std::string>());
    if (!content->is_array()) return;
    for (const Json& part : *content) {
        auto partType = text(part, "type");
        if (partType == "text") {
            if (auto partText = text(part, "text")) textResult(*partText);
        } else if (partType == "image") {
            if (auto data = text(part, "data")) emit(FeedItemType::screenshot, "Screenshot", std::nullopt, *data);
        }
    }
}

// An answer or a cancellation wins over the exit status: status 1 after some text closes with
// nothing, while status 1 with no answer gives "Follow-up failed (exit 1)".
std::optional<FeedItem> followUpClosingItem(int status, bool gotResponse, bool cancelled, const std::string& standardError) {
    if (gotResponse || cancelled) return std::nullopt;
    if (status == 0)
        return FeedItem(FeedItemType::error, "No response",
                        "The agent didn't produce a response. Try asking again or start a new test.");
    return FeedItem(FeedItemType::error, "Follow-up failed (exit " + std::to_string(status) + ")",
                    classifyExit(status, standardError));
}

}  // namespace varnel
