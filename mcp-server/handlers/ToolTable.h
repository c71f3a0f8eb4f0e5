#pragma once

#include "ToolCall.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tessik::mcp::tools {

using ToolOperation = std::string (*)(const ToolCall&);

// What the app's overlay shows while a tool runs.
struct Overlay {
    std::string_view category;
    std::string_view detail;
};

// One tessik_* tool: how it is answered from the probe and, when the Android side answers
// it, from the Android capture bridge.
struct ToolEntry {
    std::string_view name;
    ToolOperation probe = nullptr;
    ToolOperation android = nullptr;
    std::optional<Overlay> overlay;
    // Whole-number arguments that are refused when they do not fit 64 bits.
    std::array<std::string_view, 3> integers{};
};

// The tool of that exact name (case respected), or none.
const ToolEntry* findTool(std::string_view name);

}  // namespace tessik::mcp::tools
