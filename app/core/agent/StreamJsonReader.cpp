/*
 * Cuts a byte stream into lines and turns JSON object lines into events for a callback. feed
 * gathers chunks in pending_ until a newline, feedLine checks and parses the line, and
 * StreamEvent::fromLine picks out the fields for its type. Lines that are too long or not JSON
 * objects are counted as skipped and reading goes on. After the last chunk, finish must be called
 * to deliver a line that had no newline.
 */
#include "core/agent/StreamJsonReader.h"

namespace varnel {

using tessik::json::Json;

namespace {

const Json* member(const Json& object, const char* key) {
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> stringMember(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::vector<StreamBlock> assistantBlocks(const Json& event) {
    std::vector<StreamBlock> blocks;
    const Json* message = member(event, "message");
    if (message == nullptr || !message->is_object()) return blocks;
    const Json* content = member(*message, "content");
    if (content == nullptr || !content->is_array()) return blocks;
    for (const Json& block : *content) {
        if (!block.is_object()) continue;
        auto type = stringMember(block, "type");
        if (type == "text") {
            if (auto text = stringMember(block, "text")) blocks.push_back({StreamBlock::Kind::text, *text, {}, {}});
        } else if (type == "tool_use") {
            auto name = stringMember(block, "name");
            const Json* input = member(block, "input");
            // A tool call without a name is dropped; a missing or non-object input becomes an
            // empty object, so readers can rely on an object.
            if (name) blocks.push_back({StreamBlock::Kind::toolUse, {}, *name, input && input->is_object() ? *input : Json::object()});
        }
    }
    return blocks;
}

}  // namespace

std::optional<StreamEvent> StreamEvent::fromLine(std::string_view line) {
    auto json = tessik::json::parse(line);
    if (!json || !json->is_object()) return std::nullopt;
    StreamEvent event;
    // A missing type gives an empty one and the event is still delivered.
    event.type = stringMember(*json, "type").value_or("");
    if (event.type == "assistant") event.blocks = assistantBlocks(*json);
    if (event.type == "tool_result") {
        event.toolName = stringMember(*json, "tool_name");
        if (const Json* content = member(*json, "content")) event.content = *content;
    }
    if (event.type == "result") event.result = stringMember(*json, "result");
    // Moved last, because the fields above are read from this object.
    event.json = std::move(*json);
    return event;
}

StreamJsonReader::StreamJsonReader(std::function<void(StreamEvent)> onEvent, std::size_t maxLineBytes)
    : onEvent_(std::move(onEvent)), maxLineBytes_(maxLineBytes) {}

void StreamJsonReader::feedLine(std::string_view line) {
    if (line.size() > maxLineBytes_) {
        ++skipped_;
        return;
    }
    // Counting the carriage return as blank keeps an empty CRLF line from being added to the
    // skipped count.
    auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return;  // blank lines carry nothing
    if (auto event = StreamEvent::fromLine(line)) {
        onEvent_(std::move(*event));
    } else {
        ++skipped_;
    }
}

void StreamJsonReader::feed(std::string_view chunk) {
    while (!chunk.empty()) {
        auto newline = chunk.find('\n');
        auto piece = chunk.substr(0, newline);
        if (!dropping_) {
            // With a limit of 10, 8 pending bytes and a piece of 5 make 13, so the line is dropped
            // before it is stored. While dropping_ is set its later pieces are ignored, so it is
            // counted once.
            if (pending_.size() + piece.size() > maxLineBytes_) {
                dropping_ = true;
                pending_.clear();
                ++skipped_;
            } else {
                pending_.append(piece);
            }
        }
        // Without a newline the line is unfinished: pending_ and dropping_ carry over to the next
        // chunk.
        if (newline == std::string_view::npos) return;
        if (!dropping_) feedLine(pending_);
        dropping_ = false;
        pending_.clear();
        chunk.remove_prefix(newline + 1);
    }
}

void StreamJsonReader::finish() {
    // A line being dropped was already counted, so only an intact remainder is read; the reset
    // then leaves the reader ready for a new stream.
    if (!dropping_ && !pending_.empty()) feedLine(pending_);
    dropping_ = false;
    pending_.clear();
}

}  // namespace varnel
