#include "core/agent/ClaudeStreamMapper.h"

#include "varnel/testing/FeedItemFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel {
namespace {

using namespace std::chrono_literals;

using testing::Item;

// A mapper on a hand-moved clock that records its items.
class MapperFixture : public ::testing::Test {
protected:
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
    std::vector<Item> items;
    std::vector<FeedItem> feed;
    ClaudeStreamMapper mapper{[this](FeedItem item) {
                                  items.push_back({item.type(), item.title(), item.detail()});
                                  feed.push_back(std::move(item));
                              },
                              nullptr, [this] { return now; }};

    void lines(const std::vector<std::string>& transcript) {
        for (const auto& line : transcript) mapper.mapLine(line);
    }
};

TEST_F(MapperFixture, SessionTextToolsAndResultInOrder) {
    lines({R"({"type":"system","subtype":"init","session_id":"abc-123"})",
           R"({"type":"assistant","message":{"usage":{"input_tokens":10,"cache_read_input_tokens":5,"cache_creation_input_tokens":1,"output_tokens":7},
              "content":[{"type":"text","text":"Looking"},{"type":"tool_use","name":"mcp__TessikMCP__tap","input":{"label":"Login"}},
                         {"type":"text","text":""},{"type":"thinking","thinking":"x"},{"type":"text","text":"Done"}]}})"});
    std::vector<Item> expected{
        {FeedItemType::setup, "session_id", "abc-123"},
        {FeedItemType::agentText, "Varnel", "Looking"},
        {FeedItemType::toolCall, "Tapping... 👆", "@@mcp__TessikMCP__tap@@ label: Login"},
        {FeedItemType::agentText, "Varnel", "Done"},
    };
    EXPECT_EQ(items, expected);
    EXPECT_EQ(mapper.inputTokens(), 16);
    EXPECT_EQ(mapper.outputTokens(), 7);
}

TEST_F(MapperFixture, ToolUseWithoutInputKeepsTheBlankAfterTheMarker) {
    lines({R"({"type":"assistant","message":{"content":[{"type":"tool_use","name":"Bash"}]}})"});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].detail, "@@Bash@@ ");
}

TEST_F(MapperFixture, StreamedBlocksBecomeOneAgentItemPerStop) {
    lines({R"({"type":"content_block_start","content_block":{"type":"text"}})",
           R"({"type":"content_block_delta","delta":{"text":"Hel"}})",
           R"({"type":"content_block_delta","delta":{"text":"lo"}})",
           R"({"type":"content_block_stop"})", R"({"type":"content_block_stop"})",
           R"({"type":"content_block_start","content_block":{"type":"tool_use","name":"mcp__TessikMCP__screenshot"}})"});
    std::vector<Item> expected{
        {FeedItemType::agentText, "Agent", "Hello"},
        {FeedItemType::toolCall, "Say cheese! 📸", "@@mcp__TessikMCP__screenshot@@"},
    };
    EXPECT_EQ(items, expected);
}

TEST_F(MapperFixture, ToolResultsCarryStampsAndAreCutTo200Characters) {
    mapper.mapLine(R"({"type":"system"})");
    now += 250ms;
    std::string long500(500, 'x');
    lines({R"({"type":"tool_result","tool_name":"mcp__TessikMCP__tap","content":")" + long500 + R"("})"});
    now += 40ms;
    lines({R"({"type":"tool_result","name":"tessik_screen_text","content":[{"type":"text","text":"Welcome"},
              {"type":"image","data":"iVBOR"},{"type":"image"}]})"});
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].detail, "@@mcp__TessikMCP__tap@@ [+250ms (total: 250ms)] " + std::string(200, 'x'));
    EXPECT_EQ(items[1], (Item{FeedItemType::toolResult, "Reading visible text",
                              "@@tessik_screen_text@@ [+40ms (total: 290ms)] Welcome"}));
    EXPECT_EQ(items[2], (Item{FeedItemType::screenshot, "Screenshot", std::nullopt}));
    EXPECT_EQ(feed[2].imageBase64, "iVBOR");
}

TEST_F(MapperFixture, ResultDetailFromRunningTotalsAndTheEventsCounts) {
    lines({R"({"type":"assistant","message":{"usage":{"input_tokens":1000,"output_tokens":200}}})",
           R"({"type":"result","result":"report","duration_ms":125000,"num_turns":4})",
           R"({"type":"result","result":"again","usage":{"input_tokens":0,"output_tokens":50}})",
           R"({"type":"result","cost":{"input_tokens":2050},"usage":{"input_tokens":9}})"});
    std::vector<Item> expected{
        {FeedItemType::complete, "Test Complete", "Duration: 2m 5s | Tokens: 1.2K | Turns: 4"},
        {FeedItemType::complete, "Test Complete", "Duration: 0s | Tokens: 1.1K"},
        {FeedItemType::complete, "Test Complete", "Duration: 0s | Tokens: 2.1K"},
    };
    EXPECT_EQ(items, expected);
    EXPECT_EQ(mapper.resultText(), std::nullopt);  // the last result had no text
}

TEST_F(MapperFixture, BareResultSaysOnlyTheDuration) {
    lines({R"({"type":"result","result":"ok","duration_ms":0})"});
    EXPECT_EQ(items, (std::vector<Item>{{FeedItemType::complete, "Test Complete", "Duration: 0s"}}));
    EXPECT_EQ(mapper.resultText(), "ok");
}

TEST_F(MapperFixture, PermissionRequestsAreAutoApproved) {
    lines({R"({"type":"permission_request","tool":"Bash","command":")" + std::string(160, 'c') + R"("})"});
    EXPECT_EQ(items, (std::vector<Item>{{FeedItemType::toolCall, "Permission: Running command", "Auto-approved: " + std::string(150, 'c')}}));
}

TEST_F(MapperFixture, UnreadableLinesAndWrongKindsProduceNothing) {
    lines({"", "not json", "[1,2]", R"({"type":5})", R"({"notype":"x"})", std::string(600, '[') + std::string(600, ']'),
           R"({"type":"assistant","message":"text"})", R"({"type":"assistant","message":{"content":{"type":"text"}}})",
           R"({"type":"system","session_id":7})", R"({"type":"tool_result","content":5})",
           R"({"type":"content_block_delta","delta":"x"})", R"({"type":"content_block_stop"})",
           R"({"type":"user","message":{}})"});
    EXPECT_TRUE(items.empty());
}

TEST(ClassifyExit, FirstMatchingRuleWins) {
    struct Case {
        int status;
        std::string standardError;
        std::string message;
    };
    const std::string auth = "Authentication failed. Open Terminal and run: claude login";
    const std::string rate = "Claude API rate limit hit. Wait a moment and try again.";
    const std::string network = "Network error. Check your internet connection and try again.";
    const std::string model = "Model not available. Try switching to Sonnet in Settings → General → Agent Model.";
    const std::vector<Case> cases{
        {9, "unauthorized", "Process was killed — likely out of memory or manually stopped."},
        {137, "", "Process was killed — likely out of memory or manually stopped."},
        {127, "", "Claude CLI not found at the configured path. Check Settings → General → Claude CLI Path."},
        {1, "Error: Unauthorized - model not found", auth},
        {1, "Please LOGIN again", auth},
        {1, "connection refused", network},
        {1, "HTTP 429", rate},
        {1, "Rate limit exceeded", rate},
        {1, "error: rate_limit_error", rate},
        {1, "request timed out", network},
        {1, "Permission denied (publickey)", "Permission denied. The Claude CLI may need to be re-installed or re-authenticated."},
        {1, "the model is not available", model},
        {1, "No such file or directory", "No such file or directory"},
        {2, "", "Unexpected exit (code 2). Try running 'claude -p \"hello\"' in Terminal to debug."},
        {1, std::string(400, 'z'), std::string(300, 'z')},
    };
    for (const auto& c : cases) EXPECT_EQ(classifyExit(c.status, c.standardError), c.message) << c.standardError;
}

// Deviation from plain substring tests: words that merely contain a term are not that term.
TEST(ClassifyExit, WholeWordsNotSubstrings) {
    for (std::string text : {"failed to generate output", "moderate load", "author field missing",
                             "reconnecting is not supported", "remodeled cache", "error 14290"}) {
        EXPECT_EQ(classifyExit(1, text), text) << text;
    }
}

TEST(RunClosingItem, ByExitResultAndCancel) {
    EXPECT_EQ(runClosingItem(0, std::nullopt, false, ""), std::nullopt);
    EXPECT_EQ(runClosingItem(0, "  \n ", false, ""), std::nullopt);
    EXPECT_EQ(runClosingItem(1, std::nullopt, true, "boom"), std::nullopt);  // a stop is no failure

    auto report = runClosingItem(1, " ## Report\n", false, "boom");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->type(), FeedItemType::complete);
    EXPECT_EQ(report->title(), "Final Report");
    EXPECT_EQ(report->detail(), " ## Report\n");

    auto failure = runClosingItem(1, std::nullopt, false, "HTTP 429");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->type(), FeedItemType::error);
    EXPECT_EQ(failure->title(), "Test failed (exit 1)");
    EXPECT_EQ(failure->detail(), "Claude API rate limit hit. Wait a moment and try again.");
}

}  // namespace
}  // namespace varnel
