/*
 * Answers two questions about the app's log: which entries were written lately, and whether a
 * given event was logged. The first filters the entries, then cuts them to the limit. The second
 * narrows in stages, by age, by event name, then by property and value, and returns at the first
 * stage that settles the answer, so its wording tells the agent how far the match got.
 */
#include "ToolGroups.h"
#include "ToolText.h"
#include "client/TessikClient.h"
#include "common/Characters.h"

#include <fmt/format.h>

namespace tessik::mcp::tools {

using companion::TransferableLogEntry;

namespace {

// Applies to the latest message in PASS answers; the two "FOUND but" answers give the message
// whole, since its text shows what differed.
constexpr std::size_t kLatestMessageCharacters = 300;

}  // namespace

std::string appLogs(const ToolCall& call) {
    auto limit = call.args.integer("limit").value_or(20);
    if (auto problem = limitProblem(limit)) return *problem;
    auto level = call.args.text("level");
    auto screen = call.args.text("screen");

    std::vector<TransferableLogEntry> candidates;
    for (auto& entry : call.client.state().logEntries) {
        // The level must match exactly, case included, whereas the screen filter accepts any part
        // of the name in any case.
        if (level && entry.level != *level) continue;
        // An entry without a screen name cannot satisfy a screen filter and is dropped.
        if (screen && !(entry.screenName && containsIgnoringCase(*entry.screenName, *screen))) continue;
        candidates.push_back(std::move(entry));
    }
    // The limit comes after the filters: limit 5 with level "error" gives up to five errors, not
    // the errors among the last five entries.
    auto kept = lastNewestFirst(candidates, limit);
    if (kept.empty()) {
        if (!level && !screen) return "No log entries.";
        std::vector<std::string> filters;
        if (level) filters.push_back("level " + *level);
        if (screen) filters.push_back("screen \"" + *screen + "\"");
        return noneMatching("log entries", filters);
    }
    std::vector<std::string> lines{screen ? fmt::format("App Logs ({} on {}):", kept.size(), *screen)
                                          : fmt::format("App Logs ({}):", kept.size())};
    for (const auto& entry : kept) {
        lines.push_back(fmt::format("[{}] [{}] {}{}  ({}:{})", entry.level, entry.category, entry.message,
                                    entry.screenName ? " [" + *entry.screenName + "]" : "", entry.file, entry.line));
    }
    return joinLines(lines);
}

std::string checkEvent(const ToolCall& call) {
    auto name = call.args.text("event_name").value_or("");
    auto property = call.args.text("property");
    auto value = call.args.text("value");
    auto since = call.args.integer("since_seconds");

    auto entries = call.client.state().logEntries;
    std::size_t searched = 0;
    std::vector<const TransferableLogEntry*> matches;
    // The 0 is never compared against, because the loop tests `since` first.
    double cutoff = since ? Date::now().referenceSeconds() - static_cast<double>(*since) : 0;
    for (const auto& entry : entries) {
        // The comparison is strict: with since_seconds = 60, an entry exactly 60 seconds old is
        // left out.
        if (since && !(entry.timestamp.referenceSeconds() > cutoff)) continue;
        // Counted after the age test but before the name test, so the NOT FOUND answer tells how
        // many entries were really looked at.
        ++searched;
        if (containsIgnoringCase(entry.message, name) || containsIgnoringCase(entry.category, name))
            matches.push_back(&entry);
    }
    if (matches.empty()) {
        return fmt::format("NOT FOUND: Event \"{}\" not found in {} log entries{}", name, searched,
                           since ? fmt::format(" (last {}s)", *since) : "");
    }
    // `matches` is not empty from here on, which back() requires. Its pointers lead into the local
    // `entries`, which must stay unchanged until the function returns.
    const TransferableLogEntry& latest = *matches.back();
    if (!property) {
        return joinLines({fmt::format("PASS: Event \"{}\" fired {} time(s)", name, matches.size()),
                          "Latest: " + firstCharacters(latest.message, kLatestMessageCharacters)});
    }
    if (!value) {
        std::vector<const TransferableLogEntry*> withProperty;
        // Presence means that the property's text occurs somewhere in the message; nothing is
        // parsed into names and values.
        for (const auto* entry : matches)
            if (containsIgnoringCase(entry->message, *property)) withProperty.push_back(entry);
        if (withProperty.empty()) {
            return joinLines({fmt::format("FOUND but MISSING PROPERTY: Event \"{}\" fired {}x but property \"{}\" not found",
                                          name, matches.size(), *property),
                              "Latest: " + latest.message});
        }
        return joinLines({fmt::format("PASS: Event \"{}\" fired with \"{}\" present ({}x)", name, *property,
                                      withProperty.size()),
                          "Latest: " + firstCharacters(withProperty.back()->message, kLatestMessageCharacters)});
    }
    // The agent's property and value form a regular expression; each search is bounded in
    // time, and so are all of them together.
    TimedPattern pattern(lowercased(*property + ".*" + *value), call.waits.patternSearch);
    auto deadline = std::chrono::steady_clock::now() + call.waits.patternBudget;
    std::size_t found = 0;
    for (const auto* entry : matches) {
        if (std::chrono::steady_clock::now() > deadline) break;
        // Pattern and message are both lowercased, which makes the search ignore case: property
        // "plan" and value "pro" give "plan.*pro", which finds "Plan=Pro". The value has to come
        // after the property in the message.
        found += pattern.finds(lowercased(entry->message));
    }
    if (found > 0)
        return fmt::format("PASS: Event \"{}\" fired with {} = {} ({} match(es))", name, *property, *value, found);
    return joinLines({fmt::format("FOUND but PROPERTY MISMATCH: Event \"{}\" fired {}x but \"{}\" != \"{}\"", name,
                                  matches.size(), *property, *value),
                      "Latest: " + latest.message});
}

}  // namespace tessik::mcp::tools
