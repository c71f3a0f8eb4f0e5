#pragma once

// How a tool call reads in the feed: a short activity text as the item's title, and the raw
// tool name kept in a "@@name@@" marker at the start of the detail so the feed can find it.

#include "common/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::ToolActivity {

// "mcp__TessikMCP__tap" -> "Tapping... 👆"; unknown names of the agent's own come back as given.
std::string friendlyToolName(std::string_view toolName);
// The TessikMCP tools that have an activity text of their own, without the prefix.
std::vector<std::string_view> tessikToolsWithActivityText();

// One "key: value" line per member of an input object, in the object's own order, each value
// cut to its first 80 characters; nothing for anything but an object.
std::optional<std::string> formatToolInput(const std::optional<tessik::json::Json>& input);

// 42000 -> "42s", 125000 -> "2m 5s".
std::string formatDuration(std::int64_t milliseconds);
// 999 -> "999", 12345 -> "12.3K", 1500000 -> "1.5M".
std::string formatTokens(std::int64_t tokens);

// "@@<name>@@", then one blank and `rest` when there is any.
std::string markedDetail(std::string_view toolName, std::string_view rest = {});
// The raw name at the start of a detail written by `markedDetail`; nothing without a marker.
std::optional<std::string> markedToolName(std::string_view detail);
// The detail after the marker and its blank (the whole detail when it has no marker).
std::string_view textAfterMarker(std::string_view detail);

}  // namespace varnel::ToolActivity
