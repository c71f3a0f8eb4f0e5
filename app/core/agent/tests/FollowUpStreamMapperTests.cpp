/*
 * Feeds JSON transcript lines to the mapper and compares the two streams it sends back through
 * callbacks: feed items and plain trace lines. The fixture keeps both in vectors, so a test can
 * check content and order together with the mapper's line count and response flag. The last test
 * needs no mapper: it checks the item that closes a follow-up, or its absence, from an exit code,
 * two flags and an error text.
 */
#include "core/agent/FollowUpStreamMapper.h"
#include "core/agent/prompts/ToolActivity.h"

#include "varnel/testing/FeedItemFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel {
namespace {

using testing::Item;

class FollowUpFixture : public ::testing::Test {
protected:
    std::vector<Item> items;
    std::vector<std::string> trace;
    // The callbacks write to items and trace through this, so both vectors stand before the
    // mapper: members are built in this order and destroyed in reverse.
    FollowUpStreamMapper mapper{[this](FeedItem item) { items.push_back({item.type(), item.title(), item.detail()}); },
                                [this](const std::string& line) { trace.push_back(line); }};

    void lines(const std::vector<std::string>& transcript) {
        for (const auto& line : transcript) mapper.mapLine(line);
    }
};

TEST_F(FollowUpFixture, AnswerItemsAndTrace) {
    std::string longText(150, 't');
    // The second content_block_start drops the unfinished "lost", so the next stop yields just
    // "kept"; the stop after that finds nothing buffered and adds no item.
    lines({R"({"type":"system","session_id":"s1"})", "garbage",
           R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + longText + R"("},{"type":"tool_use","name":"Read"}]}})",
           R"({"type":"content_block_start","content_block":{"type":"text"}})",
           R"({"type":"content_block_delta","delta":{"text":"lost"}})",
           R"({"type":"content_block_start","content_block":{"type":"text"}})",
           R"({"type":"content_block_delta","delta":{"text":"kept"}})",
           R"({"type":"content_block_stop"})", R"({"type":"content_block_stop"})",
           R"({"type":"result","result":"All good"})", R"({"type":"permission_request","tool":"Bash"})"});
    std::vector<Item> expected{
        {FeedItemType::setup, "session_id", "s1"},
        {FeedItemType::agentText, "Varnel", longText},
        {FeedItemType::toolCall, ToolActivity::friendlyToolName("Read"), "@@Read@@ "},
        {FeedItemType::agentText, "Varnel", "kept"},
        {FeedItemType::agentText, "Varnel", "All good"},
    };
    EXPECT_EQ(items, expected);
    EXPECT_TRUE(mapper.gotResponse());
    EXPECT_EQ(mapper.lineCount(), 11);
    // Event numbers count unparseable lines too, so the garbage is #2 and the assistant event #3.
    // Trace text is cut to 100 characters while the item keeps all 150.
    const std::vector<std::string> expectedTrace{
        "event #1: type=system", "  session_id: s1", "unparseable line #2: garbage", "event #3: type=assistant",
        "  assistant text: " + std::string(100, 't'), "  tool_use: Read", "event #4: type=content_block_start",
        "event #5: type=content_block_delta", "event #6: type=content_block_start", "event #7: type=content_block_delta",
        "event #8: type=content_block_stop", "  content_block_stop text: kept", "event #9: type=content_block_stop",
        "event #10: type=result", "  result: All good", "event #11: type=permission_request",
        "  unhandled type: permission_request"};
    EXPECT_EQ(trace, expectedTrace);
}

TEST_F(FollowUpFixture, WhatCountsAsAResponse) {
    lines({R"({"type":"system","session_id":"s1"})", R"({"type":"result","result":""})", R"({"type":"result"})"});
    EXPECT_FALSE(mapper.gotResponse());
    // A tool result sets the flag even when, as for this tap, it adds no item.
    lines({R"({"type":"tool_result","tool_name":"mcp__TessikMCP__tap"})"});
    EXPECT_TRUE(mapper.gotResponse());
    EXPECT_EQ(items.size(), 1u);  // only the session id
}

TEST_F(FollowUpFixture, ToolResultsWithoutStampsCutTo200) {
    // The tool is named by "name" in one line and "tool_name" in the other. An empty text block
    // still gives an item with just the tool marker, and the image gives its own, so two lines
    // make three items.
    lines({R"({"type":"tool_result","name":"Bash","content":")" + std::string(500, 'r') + R"("})",
           R"({"type":"tool_result","tool_name":"Bash","content":[{"type":"text","text":""},{"type":"image","data":"QUJD"}]})"});
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].detail, "@@Bash@@ " + std::string(200, 'r'));
    EXPECT_EQ(items[1].detail, "@@Bash@@ ");
    EXPECT_EQ(items[2], (Item{FeedItemType::screenshot, "Screenshot", std::nullopt}));
}

TEST(FollowUpClosingItem, SilenceFailureAndStop) {
    auto silent = followUpClosingItem(0, false, false, "");
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->title(), "No response");
    EXPECT_EQ(silent->detail(), "The agent didn't produce a response. Try asking again or start a new test.");

    // The text fits two causes, unauthorized and model not found; the authentication advice wins.
    auto failed = followUpClosingItem(1, false, false, "Error: Unauthorized - model not found");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->title(), "Follow-up failed (exit 1)");
    EXPECT_EQ(failed->detail(), "Authentication failed. Open Terminal and run: claude login");

    EXPECT_EQ(followUpClosingItem(2, false, false, "")->detail(),
              "Unexpected exit (code 2). Try running 'claude -p \"hello\"' in Terminal to debug.");
    // One true flag is enough in these cases to give no closing item, even with exit code 1 and an
    // error text.
    EXPECT_EQ(followUpClosingItem(0, false, true, ""), std::nullopt);
    EXPECT_EQ(followUpClosingItem(1, false, true, "boom"), std::nullopt);
    EXPECT_EQ(followUpClosingItem(1, true, false, "boom"), std::nullopt);
}

}  // namespace
}  // namespace varnel
