/*
 * Answers three questions from the client's state as text: stored defaults, recent WebSocket
 * frames and cookie-like entries. Each function reads the state afresh, picks what matches and
 * joins the lines, with a sentence of its own when there is nothing to list.
 */
#include "ToolGroups.h"
#include "ToolText.h"
#include "client/TessikClient.h"
#include "common/Characters.h"

#include <fmt/format.h>

namespace tessik::mcp::tools {

namespace {

constexpr std::size_t kDefaultsShown = 50;
constexpr std::size_t kValueCharacters = 200;

// Text wins over raw bytes, of which only the size is told. A frame with neither gives an empty
// string, so its line ends after the frame type.
std::string frameText(const companion::TransferableWSFrame& frame) {
    if (frame.payloadString) return firstCharacters(*frame.payloadString, kValueCharacters);
    if (frame.payload) return fmt::format("{} bytes", frame.payload->size());
    return {};
}

}  // namespace

std::string userDefaults(const ToolCall& call) {
    auto filter = call.args.text("filter");
    std::vector<companion::TransferableUserDefaultsEntry> entries;
    for (auto& entry : call.client.state().userDefaultsEntries)
        if (!filter || containsIgnoringCase(entry.key, *filter)) entries.push_back(std::move(entry));
    if (entries.empty())
        return filter ? "No UserDefaults entries matching '" + *filter + "'." : "No UserDefaults entries.";

    // Counts the matches, not the rows shown: 73 matches give "73 entries", 50 rows and "... 23
    // more".
    std::vector<std::string> lines{fmt::format("UserDefaults ({} entries):", entries.size())};
    for (std::size_t i = 0; i < entries.size() && i < kDefaultsShown; ++i) {
        const auto& entry = entries[i];
        lines.push_back(fmt::format("  [{}] {} = {}", entry.valueType, entry.key,
                                    firstCharacters(entry.displayValue, kValueCharacters)));
    }
    if (entries.size() > kDefaultsShown) lines.push_back(fmt::format("  ... {} more", entries.size() - kDefaultsShown));
    return joinLines(lines);
}

std::string websocketLogs(const ToolCall& call) {
    // A limit below zero shows no frames, as zero does.
    auto limit = std::max<std::int64_t>(0, call.args.integer("limit").value_or(20));
    auto connections = call.client.state().wsConnections;
    if (connections.empty()) return "No WebSocket connections.";

    std::vector<std::string> lines{fmt::format("WebSocket Connections ({}):", connections.size())};
    for (const auto& connection : connections) {
        lines.push_back("[" + shortId(connection.id) + "] " + connection.url + " — " + connection.status);
        // Capping at the frame count keeps the start iterator inside the vector. With limit 20, 3
        // frames show all 3, and 50 frames show the last 20, indexes 30 to 49.
        auto shown = std::min<std::size_t>(connection.frames.size(), static_cast<std::uint64_t>(limit));
        for (auto frame = connection.frames.end() - static_cast<std::ptrdiff_t>(shown); frame != connection.frames.end();
             ++frame)
            lines.push_back(fmt::format("  {} [{}] {}", frame->isSent() ? "→" : "←", frame->frameType, frameText(*frame)));
    }
    return joinLines(lines);
}

// Works by key name: any defaults entry whose key contains "cookie", in any case, is listed with
// its whole value, without the caps userDefaults applies.
std::string cookies(const ToolCall& call) {
    std::vector<std::string> lines;
    for (const auto& entry : call.client.state().userDefaultsEntries)
        if (containsIgnoringCase(entry.key, "cookie")) lines.push_back(entry.key + ": " + entry.displayValue);
    if (lines.empty())
        return "No cookie data in current sync. Cookie inspection requires Tessik SDK or TessikProbe Phase 2.";
    return joinLines(lines);
}

}  // namespace tessik::mcp::tools
