/*
 * Checks the short texts, icons and colours that feed rows, tool groups, canvas actions and the
 * compact log show for a feed item. Nearly all tests are tables of input and exact expected
 * output, run through one loop that names the failing input. Many rows pin a boundary: letter
 * case, which of two matching words wins, a missing against an empty detail, or the last length
 * that is not cut. The tool-group tests build their feeds with `items`, and each test stands
 * alone.
 */
#include "core/canvas/ActivityText.h"
#include "core/feed/CompactLog.h"
#include "core/feed/FeedRowText.h"
#include "core/feed/ToolGroupText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace varnel {
namespace {

using T = FeedItemType;

// Covers the three functions for setup rows: one table feeds each title to both the title and the
// icon function, a second one holds the details.
TEST(SetupText, TitlesIconsAndDetails) {
    struct Case {
        std::string title, friendly, icon;
    };
    // Title and icon are expected side by side because the two functions can disagree about the
    // same input. "Settings" and "Simulator" keep their own text and share the "iphone" icon.
    const std::vector<Case> titles{
        {"Pre-warming simulator for the run", "Getting ready", "flame"},
        {"Launching claude", "Starting AI agent", "rocket"},
        {"Launching Claude", "Launching Claude", "rocket"},  // the title test minds case, the icon test not
        {"Android emulator", "Setting up device", "circle.dotted"},
        {"session_id and more", "Session started", "link"},
        {"Real Device check", "Connecting to device", "circle.dotted"},
        {"Settings", "Settings", "iphone"},
        {"Simulator", "Simulator", "iphone"},
    };
    for (const auto& c : titles) {
        EXPECT_EQ(SetupText::friendlyTitle(c.title), c.friendly) << c.title;
        EXPECT_EQ(SetupText::iconForSetup(c.title), c.icon) << c.title;
    }

    // A missing detail stays missing and an empty one stays empty. "Frida bridge up" holds two
    // known words and must give the Frida text, although "bridge connected" alone gives the bridge
    // one. "Simulator:" is replaced at each place it occurs, and a "Mode:" detail is reduced to
    // what follows the bar, or left whole when there is no bar.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> details{
        {std::nullopt, std::nullopt},
        {"", ""},
        {"starting frida-server", "Preparing deep inspection..."},
        {"Frida bridge up", "Preparing deep inspection..."},
        {"bridge connected", "Connecting to app..."},
        {"Probe ready", "Attaching to app..."},
        {"probe pending", "Launching app..."},
        {"launched without injection", "Launching app..."},
        {"DYLD_INSERT_LIBRARIES set", "Launching app..."},
        {"adb root ok", "Setting up device..."},
        {"Simulator: iPhone 16 (Simulator: booted)", "Device: iPhone 16 (Device: booted)"},
        {"App already running", "App is ready"},
        {"Mode: Android | Pixel 8", "Pixel 8"},
        {"Mode: Simulator Only | iPhone 16", "iPhone 16"},
        {"Mode: Real", "Mode: Real"},
        {"anything else", "anything else"},
    };
    for (const auto& [detail, friendly] : details)
        EXPECT_EQ(SetupText::friendlyDetail(detail), friendly) << detail.value_or("<none>");
}

TEST(AgentRowText, LookAndTheToolHeadOfTheDetail) {
    EXPECT_EQ(AgentRowText::lookFor(T::toolCall), (AgentRowText::Look{DsColor::standardOrange, "wrench.and.screwdriver.fill"}));
    EXPECT_EQ(AgentRowText::lookFor(T::toolResult).accent, DsColor::standardSecondary);
    EXPECT_EQ(AgentRowText::lookFor(T::complete), (AgentRowText::Look{DsColor::standardGreen, "checkmark.circle.fill"}));

    // Unlike `SetupText::friendlyDetail`, an empty detail gives no line here. A head counts only
    // when its second "@@" is there; otherwise the whole text is kept, markers included.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"@@tessik_get_value@@  report.txt", "report.txt"},
        {"@@tool@@ \t first\nsecond \n", "first\nsecond \n"},  // line breaks are not trimmed
        {"@@no second marker", "@@no second marker"},
        {"@@tool@@   \t", std::nullopt},  // nothing left: no line, and the row cannot expand
        {"plain detail", "plain detail"},
    };
    for (const auto& [detail, line] : cases) EXPECT_EQ(AgentRowText::detailLine(detail), line) << detail.value_or("<none>");
}

// Makes a feed in the order given. The tool-group functions take a span, which owns nothing, so a
// caller keeps the returned vector in a variable while it uses them.
std::vector<FeedItem> items(const std::vector<std::pair<T, std::string>>& steps) {
    std::vector<FeedItem> list;
    for (const auto& [type, title] : steps) list.emplace_back(type, title);
    return list;
}

// The badge names the kind of tool; once the group is over, a name of work going on says how
// it ended (a finished run's debrief showed "Working" on every plain tool group).
TEST(ToolGroupText, SummaryAndProviderWhileWorkingAndOnceOver) {
    // Only the badge has a second value for a finished group; icon and colour are given once
    // because they must be the same in both states.
    struct Case {
        std::vector<std::pair<T, std::string>> run;
        std::string summary, header, badge, badgeOver, icon;
        DsColor color;
    };
    // The rows show where summary and badge part ways. "get figma frame" gets the design summary,
    // whose rule accepts both spellings, but the plain badge, which looks for "Figma" alone.
    // "Tapping..." has a capital T, so it matches no "tap" and serves as its own summary. "Reading
    // screen layout" has blanks where the fragments have underscores, so it passes through too. In
    // the first row the only item is a result, which counts as no call at all.
    const std::vector<Case> cases{
        {{{T::toolResult, "r"}}, "Working on it...", "Working on it...", "Working", "Done", "wrench.and.screwdriver.fill", DsColor::neonAmber},
        {{{T::toolCall, "mcp__TessikMCP__tessik_screen_html"}}, "Reading the screen", "Reading the screen", "Tessik", "Tessik", "stethoscope", DsColor::neonPurple},
        {{{T::toolCall, "tap"}, {T::toolResult, "ok"}}, "Tapping on screen", "Tapping on screen", "Tapping", "Tapped", "hand.tap.fill", DsColor::neonBlue},
        {{{T::toolCall, "screenshot"}}, "Taking a photo", "Taking a photo", "Camera", "Camera", "camera.fill", DsColor::neonPurple},
        {{{T::toolCall, "Tapping..."}}, "Tapping...", "Tapping...", "Working", "Done", "wrench.and.screwdriver.fill", DsColor::neonAmber},
        {{{T::toolCall, "get figma frame"}}, "Fetching design", "Fetching design", "Working", "Done", "wrench.and.screwdriver.fill", DsColor::neonAmber},
        {{{T::toolCall, "Figma frame"}}, "Fetching design", "Fetching design", "Figma", "Figma", "paintbrush.fill", DsColor::neonPink},
        // "...ta" + "p..." meet without a separator for the badge, but not in the summary.
        {{{T::toolCall, "Reading data"}, {T::toolCall, "pending"}}, "Reading data", "Reading data", "Tapping", "Tapped", "hand.tap.fill", DsColor::neonBlue},
        {{{T::toolCall, "Reading screen layout"}}, "Reading screen layout", "Reading screen layout", "Working", "Done", "wrench.and.screwdriver.fill", DsColor::neonAmber},
        {{{T::toolCall, "Checking screen name"}, {T::toolResult, "Checking screen name"}}, "Checking screen name", "Checking screen name", "Working", "Done", "wrench.and.screwdriver.fill", DsColor::neonAmber},
        {{{T::toolCall, "Discovering tools..."}}, "Getting ready", "Getting ready", "Loading tools", "Tools loaded", "puzzle.fill", DsColor::neonAmber},
        {{{T::toolCall, "Inspecting API response via Tessik"}}, "Inspecting API response via Tessik", "Inspecting API response", "Tessik", "Tessik", "stethoscope", DsColor::neonPurple},
        {{{T::toolCall, "list_sims"}}, "list sims", "list sims", "Working", "Done", "wrench.and.screwdriver.fill", DsColor::neonAmber},
    };
    using ToolGroupText::GroupState;
    for (const auto& c : cases) {
        auto run = items(c.run);
        // Failures are labelled with the title of the run's first item, whatever its type.
        auto name = c.run.front().second;
        EXPECT_EQ(ToolGroupText::summary(run), c.summary) << name;
        // The header text is made from the real summary, not from `c.summary`, so this checks the
        // two functions as a chain.
        EXPECT_EQ(ToolGroupText::headerSummary(ToolGroupText::summary(run)), c.header) << name;
        EXPECT_EQ(ToolGroupText::provider(run, GroupState::working), (ToolGroupText::Provider{c.badge, c.icon, c.color})) << name;
        EXPECT_EQ(ToolGroupText::provider(run, GroupState::over), (ToolGroupText::Provider{c.badgeOver, c.icon, c.color})) << name;
    }
}

// Only the newest row can still be at work, and only while a run or a follow-up goes on.
TEST(ToolGroupText, OnlyTheLastGroupOfARunGoingOnIsWorking) {
    using ToolGroupText::GroupState;
    struct Case {
        bool isLastRow, runGoesOn;
        GroupState state;
    };
    // All four combinations of the two flags; just the one with both set may give `working`.
    const Case cases[] = {
        {true, true, GroupState::working},
        {true, false, GroupState::over},
        {false, true, GroupState::over},
        {false, false, GroupState::over},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolGroupText::groupState(c.isLastRow, c.runGoesOn), c.state) << c.isLastRow << c.runGoesOn;
}

TEST(ToolGroupText, MemberNamesAndDetails) {
    // The first row needs the prefix removed before the table can match. "Tapping" and "Reading
    // screen layout" are already friendly texts and must come back unchanged, while "list_sims" is
    // in no table and only loses its underscore.
    const std::vector<std::pair<std::string, std::string>> names{
        {"mcp__TessikMCP__tessik_screen_html", "Reading screen layout"},
        {"tap", "Tapping"},
        {"screenshot", "Taking screenshot"},
        {"Discovering tools...", "Loading tools"},
        {"Reading screen layout", "Reading screen layout"},
        {"list_sims", "list sims"},
        {"Tapping", "Tapping"},
    };
    for (const auto& [title, name] : names) EXPECT_EQ(ToolGroupText::friendlyToolName(title), name) << title;

    const std::string sixty(60, 'x');
    // Sixty characters are the most that stay whole. With 61, the first 57 are kept and three dots
    // bring the result back to 60. The row ending in "é" also has 60 characters but 61 bytes in
    // UTF-8, so a cut by bytes would fail it. In the "select:" row three pieces of noise go,
    // leaving "tap,5".
    const std::vector<std::pair<std::string, std::string>> details{
        {"@@tessik_find_element@@ label: Sign In", "label: Sign In"},
        {"@@no second marker", "@@no second marker"},
        {"select:mcp__TessikMCP__tap,max_results:5", "tap,5"},
        {sixty, sixty},
        {sixty + "y", std::string(57, 'x') + "..."},
        {"  padded \n", "padded"},
        {std::string(59, 'e') + "é", std::string(59, 'e') + "é"},  // characters, not bytes
    };
    for (const auto& [detail, shown] : details) EXPECT_EQ(ToolGroupText::friendlyToolDetail(detail), shown) << detail;
}

TEST(ActivityText, FriendlyAction) {
    EXPECT_EQ(ActivityText::friendlyAction("tessik_screen_text"), "Reading screen text");
    EXPECT_EQ(ActivityText::friendlyAction("tap"), "Tapping element");
    // The table is matched whole: a prefixed name falls through to the underscore rule.
    EXPECT_EQ(ActivityText::friendlyAction("mcp__TessikMCP__tessik_screen_text"), "mcp  TessikMCP  tessik screen ");
}

TEST(CompactLog, ChipTextsAndColours) {
    const std::vector<std::pair<FeedItem, std::string>> cases{
        {FeedItem(T::setup, "Pre-warming simulator..."), "Ready"},
        {FeedItem(T::setup, "Launching claude"), "Starting"},
        {FeedItem(T::setup, "session_id"), "session_id"},
        {FeedItem(T::setup, "Connecting to the phone"), "Connecting to t"},
        {FeedItem(T::setup, "CHECKING tools"), "Checking"},
        {FeedItem(T::thinking, "x"), "Thinking"},
        {FeedItem(T::agentText, "I will now sign in with the test account"), "I will now sign in with t"},
        {FeedItem(T::toolCall, "tap"), "Tapping element"},
        {FeedItem(T::toolResult, "tessik_screen_text"), "Done"},
        {FeedItem(T::screenshot, "x"), "Screenshot"},
        {FeedItem(T::error, "x"), "Error"},
        {FeedItem(T::complete, "Final Report"), "Complete"},
    };
    for (const auto& [item, text] : cases) EXPECT_EQ(CompactLog::compactLogText(item), text) << item.title();
    // The colour depends on the item type alone, so no title is needed here.
    EXPECT_EQ(CompactLog::compactLogColor(T::setup), DsColor::neonBlue);
    EXPECT_EQ(CompactLog::compactLogColor(T::toolResult), DsColor::neonPurple);
    EXPECT_EQ(CompactLog::compactLogColor(T::screenshot), DsColor::neonPink);
    EXPECT_EQ(CompactLog::compactLogColor(T::error), DsColor::neonRed);
    EXPECT_EQ(CompactLog::compactLogColor(T::complete), DsColor::neonGreen);
}

}  // namespace
}  // namespace varnel
