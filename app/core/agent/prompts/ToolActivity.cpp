/*
 * Turns raw tool calls into short feed texts and back-references. `friendlyToolName` strips the
 * server prefix and looks the rest up in constant tables, while the format functions shorten
 * inputs, durations and token counts. `markedDetail` writes the raw name in front of a detail, and
 * `markedToolName` and `textAfterMarker` split that string again, so all three must agree on the
 * marker and the single blank. The functions share only constants.
 */
#include "core/agent/prompts/ToolActivity.h"

#include "common/Characters.h"

#include <cstdio>
#include <utility>

namespace varnel::ToolActivity {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Keys carry no server prefix and are compared whole, so "screenshot" does not catch
// "tessik_screenshot". A key added here also shows up in `tessikToolsWithActivityText`.
constexpr Entry kTessikTools[] = {
    {"tessik_status", "Pinging Tessik..."},
    {"tessik_get_network_logs", "Checking API calls with Tessik"},
    {"tessik_get_request_detail", "Inspecting API response via Tessik"},
    {"tessik_get_app_logs", "Reading app logs from Tessik"},
    {"tessik_get_environment", "Checking environment via Tessik"},
    {"tessik_switch_environment", "Switching env via Tessik"},
    {"tessik_get_qa_checklist", "Fetching QA checklist from Tessik"},
    {"tessik_get_user_defaults", "Browsing UserDefaults via Tessik"},
    {"tessik_screen_html", "Reading screen layout"},
    {"tessik_find_element", "Finding element"},
    {"tessik_screen_text", "Reading visible text"},
    {"tessik_current_screen", "Checking screen name"},
    {"tessik_assert_request", "Verifying API call"},
    {"tessik_screenshot", "Taking screenshot via Tessik"},
    {"tessik_get_crash_log", "Reading crash log"},
    {"tessik_rebuild_app", "Rebuilding app..."},
    {"snapshot_ui", "Scanning the screen"},
    {"screenshot", "Say cheese! 📸"},
    {"tap", "Tapping... 👆"},
    {"swipe", "Swiping... 👋"},
    {"type_text", "Typing away... ⌨️"},
    {"touch", "Touching screen"},
    {"launch_app_sim", "Launching the app 🚀"},
    {"stop_app_sim", "Stopping the app"},
    {"session_set_defaults", "Setting up simulator"},
    {"session_show_defaults", "Checking simulator config"},
    {"list_sims", "Finding simulators"},
    {"boot_sim", "Booting simulator"},
    {"open_sim", "Opening Simulator"},
    {"button", "Pressing button"},
};

constexpr Entry kAgentTools[] = {
    {"ToolSearch", "Discovering tools..."}, {"Read", "Reading code"},     {"Grep", "Searching code"},
    {"Glob", "Finding files"},              {"Bash", "Running command"},
};

constexpr std::string_view kTessikPrefix = "mcp__TessikMCP__";
constexpr std::string_view kMarker = "@@";

// Linear search; the first equal key wins. The returned view points into the table's literals and
// stays valid for the whole program.
template <std::size_t N>
std::optional<std::string_view> lookUp(const Entry (&table)[N], std::string_view name) {
    for (const auto& [key, text] : table) {
        if (key == name) return text;
    }
    return std::nullopt;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A string value is used as it is, since dumping it would add quotes and escapes; other values
// become compact JSON.
std::string plainText(const tessik::json::Json& value) {
    if (value.is_string()) return value.get<std::string>();
    return tessik::json::dumpCompact(value);
}

std::string formatted(const char* format, double value) {
    // Ample for the callers here: even the largest 64-bit count divided by a million prints as 16
    // characters.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

// The checks go from Tessik to Figma to the agent's own tools, and the first that fits decides.
// Matching is by substring and case-sensitive, so a name holding both "tessik" and "figma" gets a
// Tessik text.
std::string friendlyToolName(std::string_view toolName) {
    if (contains(toolName, "TessikMCP") || contains(toolName, "tessik")) {
        std::string bare(toolName);
        // After an erase the rest slides down to `at`, so the search resumes there.
        // "mcp__TessikMCP__tap" loses its 16 leading characters and leaves "tap".
        for (auto at = bare.find(kTessikPrefix); at != std::string::npos; at = bare.find(kTessikPrefix, at)) {
            bare.erase(at, kTessikPrefix.size());
        }
        return std::string(lookUp(kTessikTools, bare).value_or("Chatting with Tessik..."));
    }
    if (contains(toolName, "figma")) {
        if (contains(toolName, "screenshot")) return "Fetching Figma design";
        if (contains(toolName, "design_context")) return "Reading Figma layout";
        return "Checking Figma...";
    }
    return std::string(lookUp(kAgentTools, toolName).value_or(toolName));
}

std::vector<std::string_view> tessikToolsWithActivityText() {
    std::vector<std::string_view> names;
    for (const auto& entry : kTessikTools) names.push_back(entry.first);
    return names;
}

std::optional<std::string> formatToolInput(const std::optional<tessik::json::Json>& input) {
    // An empty object passes this check and gives an empty string, not nothing.
    if (!input || !input->is_object()) return std::nullopt;
    std::string lines;
    for (const auto& [key, value] : input->items()) {
        if (!lines.empty()) lines += '\n';
        lines += key + ": " + tessik::firstCharacters(plainText(value), 80);
    }
    return lines;
}

std::string formatDuration(std::int64_t milliseconds) {
    // Whole seconds, cut and not rounded: 59999 gives "59s" and 60000 gives "1m 0s".
    const std::int64_t seconds = milliseconds / 1000;
    if (milliseconds < 60000) return std::to_string(seconds) + "s";
    return std::to_string(seconds / 60) + "m " + std::to_string(seconds % 60) + "s";
}

std::string formatTokens(std::int64_t tokens) {
    if (tokens < 1000) return std::to_string(tokens);
    // From 999,950 on "%.1fK" would round up to "1000.0K": that is a million.
    if (tokens < 999950) return formatted("%.1fK", static_cast<double>(tokens) / 1000.0);
    // 999950 divides to 0.99995 and prints as "1.0M", so the step from K to M has no gap.
    return formatted("%.1fM", static_cast<double>(tokens) / 1000000.0);
}

std::string markedDetail(std::string_view toolName, std::string_view rest) {
    std::string detail = std::string(kMarker) + std::string(toolName) + std::string(kMarker);
    if (!rest.empty()) detail += " " + std::string(rest);
    return detail;
}

std::optional<std::string> markedToolName(std::string_view detail) {
    if (!detail.starts_with(kMarker)) return std::nullopt;
    // The search starts behind the opening marker, which would otherwise be found as its own end.
    // In "@@tap@@ ok" the end is at 5, and the 3 characters from 2 on are "tap".
    const auto end = detail.find(kMarker, kMarker.size());
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(detail.substr(kMarker.size(), end - kMarker.size()));
}

std::string_view textAfterMarker(std::string_view detail) {
    const auto name = markedToolName(detail);
    if (!name) return detail;
    // The name plus both markers go, then at most one blank, so further blanks that belong to the
    // text survive. The result is a view into the caller's `detail` and must not outlive it.
    detail.remove_prefix(name->size() + 2 * kMarker.size());
    if (detail.starts_with(' ')) detail.remove_prefix(1);
    return detail;
}

}  // namespace varnel::ToolActivity
