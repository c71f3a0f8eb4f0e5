/*
 * Compares the prompt texts with full literals and checks how stored time limits are bounded. The
 * expected prompts are written out instead of assembled, so any change of wording, spacing or line
 * breaks in FixPrompts.cpp fails here until both sides agree. The limits are read back from an
 * in-memory defaults store.
 */
#include "core/fix/FixLimits.h"
#include "core/fix/FixPrompts.h"
#include "core/fix/FixRunner.h"

#include <gtest/gtest.h>

#include <limits>

namespace varnel {
namespace {

constexpr char kLinear[] = "https://mcp.linear.app/mcp";

// The issue holds two findings joined by a semicolon and has to appear unchanged in the first
// line.
TEST(FixPromptsTest, PlanningPromptIsExact) {
    EXPECT_EQ(FixPrompts::planning("No iOS simulator is booted; Figma MCP is not installed", kLinear),
              "I need to fix this issue on my Mac: No iOS simulator is booted; Figma MCP is not installed\n\n"
              "Return ONLY a JSON array of objects with \"command\" and \"description\" fields.\n"
              "Each object is one shell command to run. Example:\n"
              "[{\"command\": \"brew install node\", \"description\": \"Install Node.js via Homebrew\"}]\n"
              "\n"
              "Rules:\n"
              "- Check what package managers exist first (brew, npm, etc.)\n"
              "- Use the most appropriate method for macOS\n"
              "- For MCP installs use: claude mcp add -s user ...\n"
              "- For TessikMCP: claude mcp add TessikMCP -s user -- /path/to/TessikMCP\n"
              "- For Figma MCP: claude mcp add -s user -t http figma-desktop http://127.0.0.1:3845/mcp\n"
              "- For Linear MCP: claude mcp add -s user -t http linear-server https://mcp.linear.app/mcp\n"
              "- For simulator boot: xcrun simctl boot <udid> (pick latest iPhone)\n"
              "- Return ONLY the JSON array, no markdown, no explanation");
}

// Goes through FixRunner::buildFixAllPrompt, which covers that forwarding call together with the
// prompt itself.
TEST(FixPromptsTest, FixAllPromptIsExact) {
    EXPECT_EQ(FixRunner::buildFixAllPrompt({"No iOS simulator is booted", "Figma MCP is not installed"}, kLinear),
              "Fix these issues on this Mac. Run appropriate commands for each:\n"
              "1. No iOS simulator is booted\n"
              "2. Figma MCP is not installed\n"
              "\n"
              "For MCP installs: claude mcp add -s user ...\n"
              "For TessikMCP: claude mcp add TessikMCP -s user -- /path/to/TessikMCP\n"
              "For Figma MCP: claude mcp add -s user -t http figma-desktop http://127.0.0.1:3845/mcp\n"
              "For Linear MCP: claude mcp add -s user -t http linear-server https://mcp.linear.app/mcp");
    // With no issues the header's own line break and the two before the hints meet, hence three in
    // a row. The different address shows that the argument is used and not a fixed one.
    EXPECT_EQ(FixRunner::buildFixAllPrompt({}, "https://linear.example/mcp"),
              "Fix these issues on this Mac. Run appropriate commands for each:\n\n\n"
              "For MCP installs: claude mcp add -s user ...\n"
              "For TessikMCP: claude mcp add TessikMCP -s user -- /path/to/TessikMCP\n"
              "For Figma MCP: claude mcp add -s user -t http figma-desktop http://127.0.0.1:3845/mcp\n"
              "For Linear MCP: claude mcp add -s user -t http linear-server https://linear.example/mcp");
    EXPECT_EQ(FixPrompts::fixOne("Claude CLI not found"),
              "Fix this on macOS: Claude CLI not found\n\nFor MCPs use: claude mcp add -s user ...");
}

// Mended: any positive number of seconds was turned into milliseconds unchecked, so a huge
// stored value overflowed into a negative or tiny limit.
TEST(FixLimitsTest, StoredSecondsAreBounded) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    struct Case {
        std::int64_t stored;
        milliseconds expected;
    };
    // Zero and negative values keep the default of three minutes. 86'400 is 24 * 60 * 60, exactly
    // the cap, and 86'401 is the first value cut back to it. The largest value divided by 1000,
    // plus 1, is the smallest number of seconds that no longer fits 64 bits as milliseconds.
    const Case cases[] = {
        {0, std::chrono::minutes(3)},
        {-5, std::chrono::minutes(3)},
        {60, seconds(60)},
        {86'400, seconds(86'400)},
        {86'401, FixLimits::kLongest},
        {std::numeric_limits<std::int64_t>::max() / 1000 + 1, FixLimits::kLongest},
        {std::numeric_limits<std::int64_t>::max(), FixLimits::kLongest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        MemoryDefaultsStore defaults;
        defaults.set(FixLimits::kPlanningKey, c.stored);
        defaults.set(FixLimits::kFixingKey, c.stored);
        auto limits = FixLimits::fromDefaults(defaults);
        EXPECT_EQ(limits.planning, c.expected);
        // The fixing limit has a default of 15 minutes, so the first two rows' expected value does
        // not apply to it; only its range is checked.
        EXPECT_GT(limits.fixing, milliseconds(0));
        EXPECT_LE(limits.fixing, FixLimits::kLongest);
    }
}

}  // namespace
}  // namespace varnel
