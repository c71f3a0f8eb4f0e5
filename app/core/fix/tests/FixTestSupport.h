#pragma once

// What the fix tests share: the console a fix writes to, stream-JSON events of Claude Code,
// and runner options with short limits.

#include "core/fix/FixRunner.h"

#include "common/JsonCoding.h"

#include <chrono>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace varnel::testing {

using Lines = std::vector<std::string>;

// Keeps the lines a fix writes, from whichever thread they come.
class RecordedConsole {
public:
    FixOutput output() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }
    // The lines so far; the console starts empty again.
    Lines take() {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }
    bool isEmpty() {
        std::lock_guard lock(mutex_);
        return lines_.empty();
    }

private:
    std::mutex mutex_;
    Lines lines_;
};

// The content blocks as a list: one block in braces would otherwise be a copy of that
// block, not a list of one, with some compilers.
inline tessik::json::Json assistant(std::initializer_list<tessik::json::Json> blocks) {
    tessik::json::Json content = tessik::json::Json::array();
    for (const auto& block : blocks) content.push_back(block);
    return {{"type", "assistant"}, {"message", {{"content", std::move(content)}}}};
}
inline tessik::json::Json textBlock(const std::string& value) { return {{"type", "text"}, {"text", value}}; }
inline tessik::json::Json toolUse(const std::string& name, tessik::json::Json input) {
    return {{"type", "tool_use"}, {"name", name}, {"input", std::move(input)}};
}
inline tessik::json::Json resultEvent(tessik::json::Json value) {
    return {{"type", "result"}, {"result", std::move(value)}};
}

inline FixRunnerOptions shortLimits(std::chrono::milliseconds command) {
    FixRunnerOptions options{.linearMCPURL = "https://mcp.linear.app/mcp"};
    options.limits.planning = std::chrono::seconds(60);
    options.limits.fixing = std::chrono::seconds(60);
    options.limits.command = command;
    options.limits.killGrace = std::chrono::milliseconds(200);
    return options;
}

}  // namespace varnel::testing
