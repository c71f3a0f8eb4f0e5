/*
 * Merges captured requests and log entries into one list ordered by time. Both are filtered by the
 * same cutoff, sorted together, cut to the newest events and then printed.
 */
#include "ToolGroups.h"
#include "ToolText.h"
#include "client/TessikClient.h"
#include "common/Characters.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tessik::mcp::tools {

namespace {

constexpr std::size_t kUrlCharacters = 80;
constexpr std::size_t kMessageCharacters = 100;
constexpr std::size_t kLevelCharacters = 4;

struct TimelineEvent {
    Date time;
    std::string type;
    std::string detail;
};

// Whole milliseconds, cut toward zero; "?" when the duration is no usable number.
std::string truncatedMilliseconds(double seconds) {
    // Cuts rather than rounds: 0.0129 s becomes 12.
    double milliseconds = std::trunc(seconds * 1000);
    // The bound lies just under 2^63, so the cast below cannot overflow; NaN and infinity are
    // stopped first.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) >= 9.2e18) return "?";
    return std::to_string(static_cast<std::int64_t>(milliseconds));
}

}  // namespace

std::string timeline(const ToolCall& call) {
    auto since = call.args.integer("since_seconds").value_or(30);
    auto limit = call.args.integer("limit").value_or(50);
    // A limit that lists nothing must not read as a quiet app.
    if (auto problem = limitProblem(limit)) return *problem;
    auto state = call.client.state();
    double cutoff = Date::now().referenceSeconds() - static_cast<double>(since);

    std::vector<TimelineEvent> events;
    for (const auto& request : state.httpRequests) {
        // Strictly newer than the cutoff: with now at 1000 and 30 seconds, an event at 970 is left
        // out. The negated form also drops a NaN timestamp.
        if (!(request.timestamp.referenceSeconds() > cutoff)) continue;
        events.push_back({request.timestamp, "NET",
                          fmt::format("{} {} {} [{}ms]", request.method,
                                      request.statusCode ? std::to_string(*request.statusCode) : "?",
                                      firstCharacters(request.url, kUrlCharacters), truncatedMilliseconds(request.duration))});
    }
    for (const auto& entry : state.logEntries) {
        if (!(entry.timestamp.referenceSeconds() > cutoff)) continue;
        events.push_back({entry.timestamp, "LOG[" + firstCharacters(entry.level, kLevelCharacters) + "]",
                          "[" + entry.category + "] " + firstCharacters(entry.message, kMessageCharacters)});
    }
    // Must precede the trim, which takes the front as oldest. Being stable, it keeps requests
    // before log entries at equal times.
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    // 70 events with limit 50 lose the first 20; the header then counts the 50 kept.
    if (events.size() > static_cast<std::uint64_t>(limit))
        events.erase(events.begin(), events.end() - static_cast<std::ptrdiff_t>(limit));
    if (events.empty()) return fmt::format("No events in the last {}s", since);

    std::vector<std::string> lines{fmt::format("Timeline (last {}s, {} events):", since, events.size())};
    for (const auto& event : events)
        lines.push_back(fmt::format("  {} [{}] {}", event.time.localClockText(), event.type, event.detail));
    return joinLines(lines);
}

}  // namespace tessik::mcp::tools
