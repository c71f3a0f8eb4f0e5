/*
 * Pins the exact text that the ToolActivity functions produce for tool names, tool input,
 * durations and token counts, and the marker that carries a tool name inside a detail string. The
 * first four tests go one way, from a value to display text, against literal expectations. The
 * last goes both ways: markedDetail writes a marker, and markedToolName and textAfterMarker must
 * read the same name and rest back out. The tests share no state and can run in any order.
 */
#include "core/agent/prompts/ToolActivity.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace varnel {
namespace {

using namespace ToolActivity;
using tessik::json::Json;

TEST(ToolActivity, FriendlyNames) {
    // Names without a text of their own come back unchanged, the empty string included, and
    // matching is case-sensitive: Read is translated, read is not.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"mcp__TessikMCP__tessik_get_network_logs", "Checking API calls with Tessik"},
        {"mcp__TessikMCP__tessik_status", "Pinging Tessik..."},
        {"mcp__TessikMCP__tap", "Tapping... 👆"},
        {"mcp__TessikMCP__screenshot", "Say cheese! 📸"},
        {"mcp__TessikMCP__swipe", "Swiping... 👋"},
        {"mcp__TessikMCP__type_text", "Typing away... ⌨️"},
        {"mcp__TessikMCP__launch_app_sim", "Launching the app 🚀"},
        {"mcp__TessikMCP__open_sim", "Opening Simulator"},
        {"mcp__TessikMCP__button", "Pressing button"},
        {"tessik_screen_text", "Reading visible text"},
        {"mcp__TessikMCP__mcp__TessikMCP__tessik_rebuild_app", "Rebuilding app..."},  // every prefix removed
        {"mcp__TessikMCP__tessik_timeline", "Chatting with Tessik..."},
        {"mcp__figma__tessik_screenshot", "Chatting with Tessik..."},  // the Tessik rule wins over Figma
        {"mcp__figma__get_screenshot", "Fetching Figma design"},
        {"mcp__figma__get_design_context", "Reading Figma layout"},
        {"mcp__figma__whoami", "Checking Figma..."},
        {"tap", "tap"},  // a bare simulator tool name is not TessikMCP's
        {"ToolSearch", "Discovering tools..."},
        {"Read", "Reading code"},
        {"Grep", "Searching code"},
        {"Glob", "Finding files"},
        {"Bash", "Running command"},
        {"read", "read"},
        {"Write", "Write"},
        {"Edit", "Edit"},
        {"", ""},
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(friendlyToolName(name), text) << name;
    // Guards the literals in this source file, not the function: the keyboard emoji must keep its
    // invisible variation selector U+FE0F after U+2328.
    EXPECT_EQ(std::string("⌨️"), "\u2328\uFE0F");
}

TEST(ToolActivity, FormatToolInput) {
    // Absent input and anything other than an object give nullopt, while an empty object gives an
    // empty string, so the two stay distinguishable.
    EXPECT_EQ(formatToolInput(std::nullopt), std::nullopt);
    for (const auto& value : {Json("hello"), Json(3), Json::array({1, 2}), Json(nullptr)})
        EXPECT_EQ(formatToolInput(value), std::nullopt) << value.dump();
    EXPECT_EQ(formatToolInput(Json::object()), "");
    EXPECT_EQ(formatToolInput(Json{{"text", "hello"}}), "text: hello");

    // The object's own order, so the same call always reads the same.
    auto input = Json::parse(R"({"y":300,"x":120.5,"label":"Buy","down":true,"extra":{"a":[1,null]},"none":null})");
    // Top-level strings lose their quotes; other values, nested objects and null included, appear
    // as compact JSON.
    EXPECT_EQ(formatToolInput(input), "y: 300\nx: 120.5\nlabel: Buy\ndown: true\nextra: {\"a\":[1,null]}\nnone: null");

    // The limit of 80 applies to the value alone: the key and colon come on top of it.
    const std::string longText(120, 'a');
    EXPECT_EQ(formatToolInput(Json{{"text", longText}}), "text: " + std::string(80, 'a'));
    std::string emoji;
    // One such emoji is two code points and eight UTF-8 bytes, so a cut at 80 code points would
    // keep 40 of them and a cut at 80 bytes only 10.
    for (int i = 0; i < 81; ++i) emoji += "👍🏽";
    std::string expected;
    for (int i = 0; i < 80; ++i) expected += "👍🏽";
    EXPECT_EQ(formatToolInput(Json{{"t", emoji}}), "t: " + expected);  // characters, not bytes
}

TEST(ToolActivity, FormatDuration) {
    // Milliseconds are cut, not rounded, and minutes never roll over into hours: 3725000 ms is
    // 3725 s, which is 62 * 60 + 5.
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {0, "0s"}, {999, "0s"}, {42000, "42s"}, {59999, "59s"}, {60000, "1m 0s"}, {125000, "2m 5s"},
        {3725000, "62m 5s"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(formatDuration(ms), text) << ms;
}

TEST(ToolActivity, FormatTokens) {
    // The unit has to be chosen after rounding to one decimal: 999949 gives 999.9K, but 999950
    // would round up to 1000.0 and so moves to M.
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {0, "0"}, {999, "999"}, {1000, "1.0K"}, {12345, "12.3K"}, {999949, "999.9K"},
        // Mended: these would print "1000.0K".
        {999950, "1.0M"}, {999999, "1.0M"},
        {1000000, "1.0M"}, {1500000, "1.5M"}, {std::numeric_limits<std::int64_t>::max(), "9223372036854.8M"},
    };
    for (const auto& [tokens, text] : cases) EXPECT_EQ(formatTokens(tokens), text) << tokens;
}

TEST(ToolActivity, MarkerRoundTrip) {
    EXPECT_EQ(markedDetail("mcp__TessikMCP__tap"), "@@mcp__TessikMCP__tap@@");
    EXPECT_EQ(markedDetail("Bash", "command: ls"), "@@Bash@@ command: ls");
    // The last pair has a rest that itself starts with @@, so the reader must end the name at the
    // first closing @@ and leave later ones alone.
    for (const auto& [name, rest] : std::vector<std::pair<std::string, std::string>>{
             {"mcp__TessikMCP__tap", ""}, {"Bash", "command: ls\nx: 1"}, {"odd name", "@@ not a marker"}}) {
        const auto detail = markedDetail(name, rest);
        EXPECT_EQ(markedToolName(detail), name);
        EXPECT_EQ(textAfterMarker(detail), rest);
    }
    // Without a complete marker there is no name, and the text passes through whole.
    EXPECT_EQ(markedToolName("plain detail"), std::nullopt);
    EXPECT_EQ(markedToolName("@@unterminated"), std::nullopt);
    EXPECT_EQ(textAfterMarker("plain detail"), "plain detail");
}

}  // namespace
}  // namespace varnel
