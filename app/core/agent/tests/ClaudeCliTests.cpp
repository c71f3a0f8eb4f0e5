#include "core/agent/ClaudeCli.h"
#include "core/agent/StreamJsonReader.h"
#include "core/setup/SetupService.h"

#include "varnel/testing/ToolHome.h"

#include <gtest/gtest.h>

#include <mutex>

namespace varnel {
namespace {

using testing::ScopedEnvironment;
using testing::ToolHome;

TEST(ClaudeCliTest, CommandLinesQuoteThePathAlways) {
    struct Case {
        ClaudeCli::CommandLine actual;
        ClaudeCli::CommandLine expected;
    };
    const Case cases[] = {
        {ClaudeCli::version("/Users/me/.local/bin/claude"), {"'/Users/me/.local/bin/claude' --version", 15}},
        {ClaudeCli::version("/odd path/it's"), {"'/odd path/it'\\''s' --version", 15}},
        {ClaudeCli::mcpList(), {"claude mcp list 2>&1", 20}},
        {ClaudeCli::mcpRemoveTessik(), {"claude mcp remove TessikMCP 2>&1", 10}},
        // Deviation: the registration path is quoted in every form of the command.
        {ClaudeCli::mcpAddTessik("/App Bundle/TessikMCP"),
         {"claude mcp add TessikMCP -s user -- '/App Bundle/TessikMCP' 2>&1", 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.command);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(ClaudeCliTest, RegistrationAnswers) {
    EXPECT_TRUE(ClaudeCli::isRegistrationAnswerSuccessful("Added stdio MCP server TessikMCP"));
    EXPECT_FALSE(ClaudeCli::isRegistrationAnswerSuccessful(std::nullopt));
    EXPECT_FALSE(ClaudeCli::isRegistrationAnswerSuccessful(""));
    EXPECT_FALSE(ClaudeCli::isRegistrationAnswerSuccessful("ERROR: already exists"));
}

TEST(ClaudeCliTest, PromptRunArguments) {
    // Deviation: planning runs without "--dangerously-skip-permissions", so it cannot change
    // the machine before the user has approved anything.
    EXPECT_EQ(ClaudeCli::promptArguments("/bin/claude", "fix it; now", ClaudeCli::PromptRun::planning),
              (std::vector<std::string>{"/bin/claude", "-p", "fix it; now", "--verbose", "--output-format", "stream-json",
                                        "--max-turns", "5", "--model", "sonnet"}));
    EXPECT_EQ(ClaudeCli::promptArguments("/bin/claude", "p", ClaudeCli::PromptRun::fixing),
              (std::vector<std::string>{"/bin/claude", "-p", "p", "--verbose", "--output-format", "stream-json",
                                        "--dangerously-skip-permissions", "--max-turns", "15", "--model", "sonnet"}));
}

TEST(ClaudeCliTest, TheFakeAgentAnswersTheCommandLines) {
    ToolHome tools;
    ScopedEnvironment environment(tools.environment());
    auto claude = tools.installFakeAgent();
    auto server = tools.installStub("TessikMCP", {});

    EXPECT_EQ(SetupService::shell(ClaudeCli::version(claude.string()).command), "2.1.0 (Claude Code)\n");
    auto added = SetupService::shell(ClaudeCli::mcpAddTessik(server.string()).command);
    EXPECT_TRUE(ClaudeCli::isRegistrationAnswerSuccessful(added)) << added.value_or("(nothing)");
    EXPECT_EQ(SetupService::shell(ClaudeCli::mcpList().command),
              "Checking MCP server health...\n\nTessikMCP: " + server.string() + " - ✓ Connected\n");
    EXPECT_TRUE(SetupService::shell(ClaudeCli::mcpRemoveTessik().command));
    EXPECT_EQ(SetupService::shell(ClaudeCli::mcpRemoveTessik().command), std::nullopt) << "nothing left to remove";
}

class StreamJsonReaderTest : public ::testing::Test {
protected:
    std::vector<StreamEvent> events;
    StreamJsonReader reader{[this](StreamEvent event) { events.push_back(std::move(event)); }, 1000};
};

TEST_F(StreamJsonReaderTest, TurnsEachLineIntoOneEvent) {
    reader.feed(R"({"type":"assistant","message":{"content":[{"type":"text","text":"Looking"},)"
                R"({"type":"tool_use","name":"tap","input":{"x":1}},{"type":"image"}]}})"
                "\n"
                R"({"type":"tool_result","tool_name":"tap","content":"ok"})"
                "\n\n"
                "not json\n"
                R"({"type":"result","result":"All done"})");
    EXPECT_EQ(events.size(), 2u) << "the last line waits for its end";
    reader.finish();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(reader.skippedLines(), 1u);

    ASSERT_EQ(events[0].blocks.size(), 2u);
    EXPECT_EQ(events[0].blocks[0].text, "Looking");
    EXPECT_EQ(events[0].blocks[1].kind, StreamBlock::Kind::toolUse);
    EXPECT_EQ(events[0].blocks[1].name, "tap");
    EXPECT_EQ(events[0].blocks[1].input["x"], 1);
    EXPECT_EQ(events[1].toolName, "tap");
    EXPECT_EQ(events[1].content, "ok");
    EXPECT_EQ(events[2].result, "All done");
}

TEST_F(StreamJsonReaderTest, LinesSplitAnywhereReadTheSame) {
    std::string text = R"({"type":"result","result":"é"})" "\n" R"({"type":"system"})" "\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        events.clear();
        reader.feed(std::string_view(text).substr(0, cut));
        reader.feed(std::string_view(text).substr(cut));
        ASSERT_EQ(events.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(events[0].result, "é");
        EXPECT_EQ(events[1].type, "system");
    }
}

TEST_F(StreamJsonReaderTest, DropsOverlongLinesWhole) {
    reader.feed(std::string(R"({"type":"result","result":")") + std::string(2000, 'x') + "\"}\n");
    reader.feed(R"({"type":"system"})" "\n");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "system");
    EXPECT_EQ(reader.skippedLines(), 1u);
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

TEST(FakeAgentPromptRunTest, ReplaysItsTranscriptAsStreamJson) {
    ToolHome tools;
    ScopedEnvironment environment(tools.environment());
    auto claude = tools.installFakeAgent();
    tools.setAgentTranscript(R"({"events": [
        {"line": {"type": "system", "subtype": "init", "session_id": "s-1"}},
        {"delayMs": 30, "line": {"type": "assistant", "message": {"content": [{"type": "text", "text": "Planning"}]}}},
        {"line": "garbage that is not JSON"},
        {"delayMs": 30, "line": {"type": "result", "result": "1. brew install xz"}}],
        "exitStatus": 3})");

    std::vector<StreamEvent> events;
    std::mutex mutex;
    StreamJsonReader reader([&](StreamEvent event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    });
    auto child = tessik::ChildProcess::start({.arguments = ClaudeCli::promptArguments(claude.string(), "Fix: xz missing",
                                                                                      ClaudeCli::PromptRun::planning),
                                              .environment = ClaudeCli::promptEnvironment(),
                                              .onOutputLine = [&reader](std::string_view line) { reader.feedLine(line); }});
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_TRUE((*child)->wait(std::chrono::seconds(10)));
    EXPECT_EQ((*child)->exitStatus(), 3);
    std::lock_guard lock(mutex);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].json["session_id"], "s-1");
    EXPECT_EQ(events[1].blocks.at(0).text, "Planning");
    EXPECT_EQ(events[2].result, "1. brew install xz");
    EXPECT_EQ(reader.skippedLines(), 1u);
    EXPECT_EQ(tools.calls("claude").at(0).at(1), "Fix: xz missing");
}

}  // namespace
}  // namespace varnel
