/*
 * Turns the titles of a tool group's calls into the texts and badge of its row, by looking for
 * fragments of those titles with case counting. Both `summary` and `toolNames` start from
 * `callTitles`, which leaves results out, and `provider` searches what `toolNames` joined. In
 * `summary` and `provider` the first match wins, so the order of their checks is part of the
 * behaviour. `friendlyToolName` instead needs the whole title to match. The functions share no
 * state beyond the constant prefix.
 */
#include "core/feed/ToolGroupText.h"

#include "common/Characters.h"
#include "core/agent/prompts/ToolActivity.h"
#include "common/Text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace varnel::ToolGroupText {

namespace {

constexpr std::string_view kTessikPrefix = "mcp__TessikMCP__";

bool contains(std::string_view text, std::string_view fragment) {
    return text.find(fragment) != std::string_view::npos;
}

// Keeps feed order, which `summary` relies on when it falls back to the first call. The views own
// no text, so they are good only as long as the titles they point to.
std::vector<std::string_view> callTitles(std::span<const FeedItem> items) {
    std::vector<std::string_view> titles;
    for (const auto& item : items) {
        if (item.type() == FeedItemType::toolCall) titles.push_back(item.title());
    }
    return titles;
}

std::string underscoresAsSpaces(std::string text) {
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

}  // namespace

std::string toolNames(std::span<const FeedItem> items) {
    std::string names;
    for (auto title : callTitles(items)) names += title;
    return names;
}

std::string summary(std::span<const FeedItem> items) {
    auto titles = callTitles(items);
    if (titles.empty()) return "Working on it...";
    std::string joined;
    for (auto title : titles) {
        // The blank keeps the end of one title and the start of the next from forming a fragment
        // that neither holds.
        if (!joined.empty()) joined += ' ';
        joined += title;
    }
    struct Rule {
        std::string_view fragment, orFragment, text;
    };
    // Table order decides, not call order: "swipe" followed by "screenshot" gives "Taking a
    // photo", because that rule stands higher. A new rule with a short fragment belongs below the
    // longer ones it could hide.
    constexpr Rule kRules[] = {
        {"screen_html", "snapshot", "Reading the screen"},
        {"find_element", {}, "Looking for an element"},
        {"screen_text", {}, "Checking visible text"},
        {"current_screen", {}, "Checking which screen"},
        {"assert_request", {}, "Verifying API call"},
        {"network_logs", {}, "Checking API traffic"},
        {"app_logs", {}, "Reading app logs"},
        {"screenshot", {}, "Taking a photo"},
        {"status", {}, "Checking connection"},
        {"Figma", "figma", "Fetching design"},
        {"session_set", {}, "Setting up simulator"},
        {"launch_app", {}, "Launching the app"},
        {"tap", {}, "Tapping on screen"},
        {"swipe", {}, "Swiping"},
        {"type_text", {}, "Typing text"},
        {"Discovering", {}, "Getting ready"},
        {"ToolSearch", {}, "Getting ready"},
    };
    // An empty `orFragment` has to be skipped, since a search for empty text succeeds at position
    // 0 and the rule would match every run.
    for (const auto& rule : kRules) {
        if (contains(joined, rule.fragment) || (!rule.orFragment.empty() && contains(joined, rule.orFragment)))
            return std::string(rule.text);
    }
    // No rule matched, so the first call speaks for the group: "list_sims" becomes "list sims".
    return underscoresAsSpaces(tessik::replacedAll(std::string(titles.front()), kTessikPrefix, ""));
}

std::string headerSummary(std::string_view summary) {
    // Taking the phrase out leaves the blank before it, as in "Inspecting API response ", so the
    // trim has to come last.
    auto cleaned = tessik::replacedAll(tessik::replacedAll(std::string(summary), "via Tessik", ""), "from Tessik", "");
    return std::string(tessik::trimmedSpacesAndTabs(cleaned));
}

GroupState groupState(bool isLastRow, bool runGoesOn) {
    return isLastRow && runGoesOn ? GroupState::working : GroupState::over;
}

Provider provider(std::span<const FeedItem> items, GroupState state) {
    const bool over = state == GroupState::over;
    auto names = toolNames(items);
    // Must be tested first: `kTessikPrefix` itself contains "Tessik", so a prefixed tap or
    // screenshot gets this badge and not the one for its action.
    if (contains(names, "Tessik")) return {"Tessik", "stethoscope", DsColor::neonPurple};
    if (contains(names, "Figma")) return {"Figma", "paintbrush.fill", DsColor::neonPink};
    if (contains(names, "screenshot")) return {"Camera", "camera.fill", DsColor::neonPurple};
    if (contains(names, "tap") || contains(names, "swipe"))
        return {over ? "Tapped" : "Tapping", "hand.tap.fill", DsColor::neonBlue};
    if (contains(names, "Discovering") || contains(names, "ToolSearch"))
        return {over ? "Tools loaded" : "Loading tools", "puzzle.fill", DsColor::neonAmber};
    // Also reached when the group holds no calls, as `names` is then empty.
    return {over ? "Done" : "Working", "wrench.and.screwdriver.fill", DsColor::neonAmber};
}

std::string friendlyToolName(std::string_view title) {
    constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"tessik_screen_html", "Reading screen layout"},
        {"tessik_find_element", "Finding element"},
        {"tessik_screen_text", "Reading text"},
        {"tessik_current_screen", "Checking screen"},
        {"tessik_assert_request", "Verifying API"},
        {"tessik_get_network_logs", "Checking network"},
        {"tessik_get_app_logs", "Checking logs"},
        {"tessik_status", "Checking Tessik"},
        {"tessik_screenshot", "Taking screenshot"},
        {"tap", "Tapping"},
        {"swipe", "Swiping"},
        {"type_text", "Typing"},
        {"screenshot", "Taking screenshot"},
        {"session_set_defaults", "Configuring"},
        {"launch_app_sim", "Launching app"},
        {"Discovering tools...", "Loading tools"},
    };
    // The prefix goes before the lookup because the table lists bare names and is compared whole,
    // so "Tapping" does not match "tap" and is shown as it is.
    auto bare = tessik::replacedAll(std::string(title), kTessikPrefix, "");
    for (auto [name, text] : kNames) {
        if (bare == name) return std::string(text);
    }
    return underscoresAsSpaces(std::move(bare));
}

// The 4 added to the name's length covers the two "@@" markers around it. For
// "@@tessik_find_element@@ label: Sign In" that is 19 + 4 = 23 bytes, which leaves " label: Sign
// In" for the steps below.
std::string friendlyToolDetail(std::string_view detail) {
    // The blank after the marker still counts towards the cut below.
    if (auto name = ToolActivity::markedToolName(detail)) detail.remove_prefix(name->size() + 4);
    std::string text(detail);
    // Noise is removed wherever it occurs and before the length is measured, so it uses up none of
    // the 60 characters.
    for (std::string_view noise : {kTessikPrefix, std::string_view("select:"), std::string_view("query:"),
                                   std::string_view("max_results:")})
        text = tessik::replacedAll(std::move(text), noise, "");
    // Cut before trimming, as the row always has.
    if (tessik::firstCharacters(text, 60).size() < text.size()) text = tessik::firstCharacters(text, 57) + "...";
    return tessik::trimmed(text);
}

}  // namespace varnel::ToolGroupText
