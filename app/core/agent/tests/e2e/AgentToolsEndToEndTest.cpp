// The Codex runner and the Figma comparison against real processes: the sample app with its
// probe in the stand-in simulator, the real TessikMCP on standard I/O, and the fake agent
// playing Codex and the Claude Code CLI, each test in its own temporary HOME.

#include "core/agent/CodexRunner.h"
#include "core/agent/FigmaComparison.h"
#include "core/agent/prompts/ToolActivity.h"

#include "SimulatorSession.h"

#include "common/Png.h"
#include "testing/Files.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tessik::simulator::testing::ScopedEnvironment;
using tessik::simulator::testing::SimulatorSession;

class AgentToolsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto udid = session_.launchSampleAppWithProbe();
        ASSERT_TRUE(udid.has_value());
        udid_ = *udid;
        auto environment = session_.environment();
        environment["TESSIK_PORT"] = std::to_string(tessik::testing::unusedLoopbackPort());
        scoped_ = std::make_unique<ScopedEnvironment>(environment);
    }

    // simctl returns once the app is started, before it serves: the probe's marker says it does.
    bool appServes() const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(session_.readyMarker()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(session_.readyMarker());
    }

    // The fake agent under `name` in ~/.local/bin, where the runners look first.
    fs::path installFakeAgent(const std::string& name) const {
        auto link = session_.home() / ".local" / "bin" / name;
        fs::create_directories(link.parent_path());
        fs::create_symlink(VARNEL_FAKE_AGENT, link);
        return link;
    }

    SimulatorSession session_{{.name = "varnel-agent-tools-e2e",
                               .discoveryFolder = "discovery",
                               .onRunFailure = [](const std::string& m) { ADD_FAILURE() << m; }}};
    std::string udid_;
    std::unique_ptr<ScopedEnvironment> scoped_;
};

TEST_F(AgentToolsEndToEndTest, ACodexRunCallsARealTessikMcpTool) {
    ASSERT_TRUE(appServes());
    installFakeAgent("codex");
    fs::create_directories(session_.home() / ".fake-codex");
    std::ofstream(session_.home() / ".fake-codex" / "transcript.json")
        << json{{"mcpServer", {VARNEL_TESSIKMCP}},
                {"stderrBytes", 200000},
                {"events",
                 {{{"line", {{"type", "thread.started"}, {"thread_id", "th-e2e"}}}},
                  {{"mcpCall", {{"tool", "tessik_screen_text"}}}},
                  {{"line", {{"type", "item.completed"}, {"item", {{"type", "agent_message"}, {"text", "TC1: PASS"}}}}}},
                  {{"line", {{"type", "turn.completed"}, {"usage", {{"input_tokens", 10}, {"output_tokens", 5}}}}}}}}}
               .dump();

    CodexRunner runner;
    TestConfig config;
    config.testPlan = "TC1: the login screen offers \"Sign In\"";
    std::vector<FeedItem> items;
    runner.run(config, [&](FeedItem item) { items.push_back(std::move(item)); });

    std::vector<std::string> titles;
    for (const auto& item : items) titles.push_back(item.title());
    std::string tool = "mcp__TessikMCP__tessik_screen_text";
    auto activity = ToolActivity::friendlyToolName(tool);
    ASSERT_EQ(titles, (std::vector<std::string>{"Starting Codex", "session_id", activity, activity, "Codex", "Turn Complete"}));
    EXPECT_EQ(items[2].type(), FeedItemType::toolCall);
    EXPECT_EQ(items[2].detail(), "@@" + tool + "@@");
    EXPECT_EQ(items[3].type(), FeedItemType::toolResult);
    EXPECT_NE(items[3].detail()->find("Sign In"), std::string::npos) << "the probe's screen text: " << *items[3].detail();
    EXPECT_EQ(items[5].detail(), "Tokens: 15");
    auto environment = json::parse(tessik::testing::readFile(session_.home() / ".fake-codex" / "env.json"));
    EXPECT_EQ(environment["cwd"], (session_.home() / ".varnel" / "run").string());
}

TEST_F(AgentToolsEndToEndTest, TheStandInScreenIsComparedWithTheFrameTheFakeClaudeSaves) {
    auto claude = installFakeAgent("claude");
    ASSERT_TRUE(appServes());
    // The frame: the screen as it is, with a 100 x 50 block in the colour farthest from it.
    auto shot = session_.home() / "reference.png";
    auto taken = session_.run({"xcrun", "simctl", "io", udid_, "screenshot", shot.string()});
    ASSERT_EQ(taken.exitStatus, 0) << taken.standardError;
    auto contents = tessik::testing::readFile(shot);
    auto frame = tessik::decodePng(tessik::bytesFromString(contents));
    ASSERT_TRUE(frame);
    ASSERT_GE(frame->width, 110u);
    ASSERT_GE(frame->height, 60u);
    for (std::uint32_t y = 10; y < 60; ++y) {
        for (std::uint32_t x = 10; x < 110; ++x) {
            auto* p = &frame->rgba[(std::size_t{y} * frame->width + x) * 4];
            std::uint8_t far = p[0] + p[1] + p[2] > 382 ? 0 : 255;
            p[0] = p[1] = p[2] = far;
        }
    }
    auto framePng = tessik::encodePng(*frame);
    fs::create_directories(session_.home() / ".fake-claude");
    std::ofstream(session_.home() / ".fake-claude" / "figma-frame.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(framePng.data()), static_cast<std::streamsize>(framePng.size()));

    FigmaComparison comparison;
    comparison.compare(udid_, "https://www.figma.com/design/AbC123/Shop?node-id=1-2", claude.string());

    ASSERT_FALSE(comparison.error()) << *comparison.error();
    auto result = comparison.result();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->totalPixels, std::int64_t{frame->width} * frame->height);
    // The block differs; the rest is the same screen (a blinking caret may add a few).
    EXPECT_GE(result->mismatchPixelCount, 5000);
    EXPECT_LT(result->mismatchPixelCount, 5000 + result->totalPixels / 100);
    ASSERT_TRUE(result->figmaFrame && result->diffImage);
    EXPECT_EQ(*result->figmaFrame, framePng);
    auto diff = tessik::decodePng(*result->diffImage);
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->width, frame->width);
    EXPECT_EQ(std::vector<int>(&diff->rgba[(20 * diff->width + 20) * 4], &diff->rgba[(20 * diff->width + 20) * 4] + 4),
              (std::vector<int>{255, 0, 0, 153}));
    EXPECT_FALSE(fs::exists(session_.home() / "varnel_figma_frame.png"));
}

}  // namespace
}  // namespace varnel
