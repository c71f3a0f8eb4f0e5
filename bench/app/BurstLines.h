#pragma once

// The agent's lines of the burst the window benchmark sends through Varnel (and the agent
// stream benchmark through the mapper alone): mostly tool calls and results in groups, with
// text between them.

#include <nlohmann/json.hpp>

#include <string>

namespace varnel::bench {

// Line `i` of the burst, as Claude Code's stream writes it.
inline nlohmann::json burstLine(int i) {
    using nlohmann::json;
    auto x = 100 + i % 200, y = 300 + i % 400;
    if (i % 5 == 0) {
        auto text = "Step " + std::to_string(i) + ": the sign-in form shows the email field and the Continue button.";
        return {{"type", "assistant"}, {"message", {{"content", json::array({{{"type", "text"}, {"text", text}}})}}}};
    }
    if (i % 2 == 1)
        return {{"type", "assistant"},
                {"message", {{"content", json::array({{{"type", "tool_use"}, {"name", "mcp__tessik__tessik_tap"},
                                                       {"input", {{"x", x}, {"y", y}}}}})}}}};
    auto text = "Tapped at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return {{"type", "tool_result"}, {"tool_name", "mcp__tessik__tessik_tap"}, {"content", text}};
}

}  // namespace varnel::bench
