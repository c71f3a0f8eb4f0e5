/*
 * Chooses the colour and the few words of a feed item's chip. Both functions switch on the item's
 * type; the title matters for setup items, agent texts and tool calls, and the other types have
 * fixed words.
 */
#include "core/feed/CompactLog.h"

#include "common/Characters.h"
#include "core/canvas/ActivityText.h"
#include "common/Text.h"

#include <utility>

namespace varnel::CompactLog {

namespace {

// The first fragment found decides, so the table's order matters: "Launching Android" reads
// "Device", because "android" stands before "launch". Fragments must be lower case, since they are
// sought in the lower-cased title.
std::string setupText(const std::string& title) {
    constexpr std::pair<std::string_view, std::string_view> kFragments[] = {
        {"warm", "Ready"},   {"ready", "Ready"},     {"android", "Device"},
        {"device", "Device"}, {"launch", "Starting"}, {"checking", "Checking"},
    };
    auto lowered = tessik::asciiLowercased(title);
    for (auto [fragment, text] : kFragments) {
        if (lowered.find(fragment) != std::string::npos) return std::string(text);
    }
    // Cut from the title as given, so an unmatched title keeps its capitals.
    return tessik::firstCharacters(title, 15);
}

}  // namespace

DsColor compactLogColor(FeedItemType type) {
    switch (type) {
    case FeedItemType::setup: return DsColor::neonBlue;
    case FeedItemType::thinking:
    case FeedItemType::toolCall:
    case FeedItemType::toolResult: return DsColor::neonPurple;
    case FeedItemType::agentText:
    case FeedItemType::complete: return DsColor::neonGreen;
    case FeedItemType::screenshot: return DsColor::neonPink;
    case FeedItemType::error: return DsColor::neonRed;
    }
    // Reached for a value outside the listed types; a new type needs its own case above to get a
    // colour.
    return DsColor::textTertiary;
}

std::string compactLogText(const FeedItem& item) {
    switch (item.type()) {
    case FeedItemType::setup: return setupText(item.title());
    case FeedItemType::thinking: return "Thinking";
    case FeedItemType::agentText: return tessik::firstCharacters(item.title(), 25);
    case FeedItemType::toolCall: return ActivityText::friendlyAction(item.title());
    case FeedItemType::toolResult: return "Done";
    case FeedItemType::screenshot: return "Screenshot";
    case FeedItemType::error: return "Error";
    case FeedItemType::complete: return "Complete";
    }
    return {};
}

}  // namespace varnel::CompactLog
