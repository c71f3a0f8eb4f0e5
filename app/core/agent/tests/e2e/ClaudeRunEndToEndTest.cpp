// A Claude Code run as the application drives it, against real processes in a temporary
// HOME: the run lifecycle with the live runners, the stand-in simulator with the sample app
// and its real probe, the real TessikMCP (registered by the heal, started by the fake agent
// on standard I/O, its HTTP API on a free port) and the fake agent as `claude`.

#include "core/agent/AgentService.h"
#include "core/agent/AppLaunch.h"
#include "core/agent/LiveRunnerFactory.h"
#include "core/agent/prompts/ToolLists.h"
#include "core/library/TestLibrary.h"
#include "core/mcp/MCPService.h"
#include "core/platform/SecretStore.h"
#include "core/platform/Worker.h"
#include "core/state/AppState.h"
#include "core/tools/LoopExecutor.h"

#include "SimulatorSession.h"

#include "common/JsonCoding.h"
#include "testing/Files.h"
#include "testing/ProcessWatch.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace varnel {
namespace {

namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;
using namespace std::chrono_literals;
using nlohmann::json;

const std::string kKey = "sk-ant-e2e-0123456789";

json line(const json& event) { return {{"line", event}}; }
json tool(const std::string& name, json arguments = json::object()) {
    return {{"mcpTool", name}, {"arguments", std::move(arguments)}};
}

class ClaudeRunEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (sim::probeLibrary().empty()) GTEST_SKIP() << "no probe in this build";
        port_ = tessik::testing::unusedLoopbackPort();
        auto variables = session_.environment();
        variables["TESSIK_PORT"] = std::to_string(port_);
        variables["VARNEL_BUNDLE_DIR"] = bundle().string();
        variables["TESSIK_AXE_PATH"] = (fs::path(sim::toolsBinDirectory()) / "axe").string();
        environment_ = std::make_unique<sim::ScopedEnvironment>(variables);

        fs::create_directories(bundle());
        fs::create_symlink(VARNEL_TESSIKMCP, bundle() / "TessikMCP");
        fs::create_directories(home() / ".varnel" / "bin");
        fs::copy_file(sim::probeLibrary(), home() / ".varnel" / "bin" / "TessikProbe.dylib");
        fs::create_directories(home() / ".local" / "bin");
        fs::create_symlink(VARNEL_FAKE_AGENT, home() / ".local" / "bin" / "claude");

        auto udid = session_.firstDeviceUdid();
        ASSERT_TRUE(udid);
        udid_ = *udid;
        ASSERT_EQ(session_.boot(udid_).exitStatus, 0);
        ASSERT_EQ(session_.installSampleApp().exitStatus, 0);

        settings_ = std::make_unique<UserSettings>(
            UserSettings::Services{defaults_, secrets_, executor_, worker_, [] { return std::optional<std::string>(); }});
        settings_->setClaudeCLIPath((home() / ".local" / "bin" / "claude").string());
        settings_->setTestingMode(TestingMode::simulatorOnly);
        settings_->setSelectedSimulatorUDID(udid_);
        settings_->setBundleIdentifier(sim::kSampleAppBundleId);
        settings_->setTessikMCPURL(url());
        settings_->setAnthropicAPIKey(kKey);
        settings_->setTestTimeoutMinutes(0);

        AppState::Services services{executor_, worker_, defaults_, library_, history_, sounds_, runners_,
                                    checker_,  SessionLogger::shared(), analytics_};
        AppState::useDefaultPlaces(services);
        state_ = std::make_unique<AppState>(services);
    }

    void TearDown() override {
        MCPService::stopTessikMCPServer();
        state_.reset();
    }

    fs::path home() const { return session_.home(); }
    fs::path bundle() const { return home() / "bundle"; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void transcript(json events, json extra = json::object()) {
        fs::remove(home() / ".fake-claude" / "agent.pid");
        json t = {{"events", std::move(events)}, {"exitStatus", 0}};
        t.update(extra);
        fs::create_directories(home() / ".fake-claude");
        std::ofstream(home() / ".fake-claude" / "transcript.json") << t.dump();
    }

    std::vector<json> agentRuns() const {
        std::vector<json> runs;
        std::ifstream in(home() / ".fake-claude" / "runs.jsonl");
        std::string text;
        while (std::getline(in, text)) runs.push_back(json::parse(text));
        return runs;
    }

    // Runs the main loop until `done` holds or `limit` passes; whether it holds.
    bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
        bool late = false;
        auto timer = executor_.postDelayed(limit, [&] { late = true; });
        executor_.runUntil([&] { return late || done(); });
        executor_.cancel(timer);
        return done();
    }

    bool feedHas(const std::string& title) const {
        const auto& feed = state_->feedItems();
        return std::any_of(feed.begin(), feed.end(), [&](const FeedItem& item) { return item.title() == title; });
    }

    std::vector<const FeedItem*> items(FeedItemType type) const {
        std::vector<const FeedItem*> found;
        for (const auto& item : state_->feedItems())
            if (item.type() == type) found.push_back(&item);
        return found;
    }

    std::string feedText() const {
        std::ostringstream text;
        for (const auto& item : state_->feedItems())
            text << static_cast<int>(item.type()) << " " << item.title() << ": " << item.detail().value_or("") << "\n";
        return text.str();
    }

    sim::SimulatorSession session_{{.name = "varnel-claude-run-e2e",
                                    .discoveryFolder = "discovery",
                                    .onRunFailure = [](const std::string& m) { ADD_FAILURE() << m; }}};
    std::unique_ptr<sim::ScopedEnvironment> environment_;
    int port_ = 0;
    std::string udid_;

    LoopExecutor executor_;
    ThreadWorker worker_{2};
    MemoryDefaultsStore defaults_;
    MemorySecretStore secrets_;
    FakeTestLibrary library_;
    FakeSoundEffects sounds_;
    TestHistoryStore history_{session_.home() / ".varnel" / "test_history.json"};
    FixedSetupChecker checker_;
    CurlHttpClient http_;
    RealSleeper sleeper_;
    ServiceSettings service_{defaults_};
    LiveRunnerFactory runners_{{http_, sleeper_, service_}};
    NoopAnalyticsClient analyticsClient_;
    Analytics analytics_{analyticsClient_, {session_.home() / ".varnel" / "analytics.jsonl", "app-id", "1.0", "Linux"}};
    std::unique_ptr<UserSettings> settings_;
    std::unique_ptr<AppState> state_;
};

TEST_F(ClaudeRunEndToEndTest, ASimulatorRunReadsAndChangesTheRealScreenThenAFollowUpResumesIt) {
    transcript({line({{"type", "system"}, {"session_id", "sess-e2e"}}),
                tool("session_set_defaults", {{"simulatorId", udid_}, {"bundleId", sim::kSampleAppBundleId}}),
                tool("tessik_screen_text"),
                tool("tap", {{"label", "Sign In"}, {"postDelay", 0.3}}),
                tool("tessik_screen_text"),
                line({{"type", "assistant"},
                      {"message", {{"content", {{{"type", "text"}, {"text", "TC1: Sign in without details\nTC1 PASS"}}}}}}}),
                line({{"type", "result"}, {"result", "## Final Report\nTC1 PASS"}, {"num_turns", 6}, {"duration_ms", 4200}})});
    state_->setTestPlan("TC1: signing in without details asks for them");
    ASSERT_TRUE(state_->runTest(*settings_));
    ASSERT_TRUE(runUntil([&] { return !state_->isRunning(); }, 120s)) << feedText();

    auto setup = items(FeedItemType::setup);
    ASSERT_GE(setup.size(), 4u) << feedText();
    EXPECT_EQ(setup[0]->title(), "Pre-warming");
    EXPECT_EQ(setup[0]->detail(), "Simulator: iPhone 15");
    EXPECT_EQ(setup[1]->title(), "Pre-warming");
    EXPECT_EQ(setup[1]->detail(), "Launching app...");
    EXPECT_EQ(setup[2]->title(), "✅ Tessik SDK active") << feedText();
    EXPECT_EQ(setup[3]->title(), "Launching claude CLI");
    EXPECT_TRUE(items(FeedItemType::error).empty()) << feedText();

    // The agent was started with the 30 probe tools allowed and the key in its environment only.
    auto runs = agentRuns();
    ASSERT_EQ(runs.size(), 1u);
    auto arguments = runs[0]["arguments"].get<std::vector<std::string>>();
    ASSERT_EQ(arguments.size(), 16u);
    auto allowed = arguments[15];
    std::string expected;
    for (const auto& name : ToolLists::allowed(TestingMode::simulatorOnly, false, true))
        expected += (expected.empty() ? "" : ",") + name;
    EXPECT_EQ(allowed, expected);
    EXPECT_NE(allowed.find("mcp__TessikMCP__tessik_screen_text"), std::string::npos);
    EXPECT_NE(allowed.find("mcp__TessikMCP__tessik_rebuild_app"), std::string::npos);
    EXPECT_EQ(runs[0]["environment"]["ANTHROPIC_API_KEY"], kKey);
    for (const auto& argument : arguments) EXPECT_EQ(argument.find(kKey), std::string::npos);

    // The probe answered with the app's real screen, and the tap by label changed it.
    auto results = items(FeedItemType::toolResult);
    ASSERT_EQ(results.size(), 4u) << feedText();
    auto before = results[1]->detail().value_or("");
    auto after = results[3]->detail().value_or("");
    EXPECT_NE(before.find("Welcome back"), std::string::npos) << before;
    EXPECT_EQ(before.find("Enter your email and password"), std::string::npos) << before;
    EXPECT_NE(after.find("Enter your email and password"), std::string::npos) << after << "\ntap: " << results[2]->detail().value_or("");
    EXPECT_TRUE(feedHas("Test Complete"));
    auto complete = items(FeedItemType::complete);
    ASSERT_EQ(complete.size(), 2u) << feedText();
    EXPECT_EQ(complete[1]->title(), "Final Report");
    EXPECT_EQ(complete[1]->detail(), "## Final Report\nTC1 PASS");
    EXPECT_EQ(state_->sessionId(), "sess-e2e");

    // A follow-up resumes the session with the same prompt, lists and key; Stop ends it.
    transcript({line({{"type", "system"}, {"session_id", "sess-e2e"}})}, {{"ignoreSignals", true}, {"holdMs", 60'000}});
    state_->setFollowUpText("Why did TC1 pass?");
    ASSERT_TRUE(state_->sendFollowUp(*settings_));
    pid_t agent = tessik::testing::readPid(home() / ".fake-claude" / "agent.pid", 30s);
    ASSERT_GT(agent, 0);
    runs = agentRuns();
    ASSERT_EQ(runs.size(), 2u);
    auto resumed = runs[1]["arguments"].get<std::vector<std::string>>();
    EXPECT_EQ(std::vector<std::string>(resumed.begin(), resumed.begin() + 9),
              (std::vector<std::string>{"-p", "Why did TC1 pass?", "--verbose", "--output-format", "stream-json",
                                        "--dangerously-skip-permissions", "--resume", "sess-e2e", "--model"}));
    EXPECT_EQ(std::vector<std::string>(resumed.begin() + 10, resumed.end()),
              (std::vector<std::string>{"--system-prompt", arguments[11], "--disallowed-tools", arguments[13],
                                        "--allowed-tools", arguments[15]}));
    EXPECT_EQ(runs[1]["environment"]["ANTHROPIC_API_KEY"], kKey);
    state_->stopTest();
    EXPECT_TRUE(tessik::testing::processEnds(agent, 10s));
    EXPECT_FALSE(state_->isRunning());
    EXPECT_EQ(state_->feedItems().back().detail(), "Follow-up cancelled");

    // The key shows nowhere else.
    EXPECT_EQ(tessik::testing::readFile(home() / "varnel-followup.log").find(kKey), std::string::npos);
    EXPECT_EQ(tessik::testing::readFile(home() / "varnel-session-latest.log").find(kKey), std::string::npos);
    EXPECT_EQ(feedText().find(kKey), std::string::npos);
}

TEST_F(ClaudeRunEndToEndTest, StopEndsAnAgentIgnoringInterruptAndTerminateWithoutAnErrorItem) {
    transcript({line({{"type", "system"}, {"session_id", "sess-stop"}})}, {{"ignoreSignals", true}, {"holdMs", 120'000}});
    state_->setTestPlan("TC1: wait");
    ASSERT_TRUE(state_->runTest(*settings_));
    ASSERT_TRUE(runUntil([&] { return state_->sessionId().has_value(); }, 120s)) << feedText();
    pid_t agent = tessik::testing::readPid(home() / ".fake-claude" / "agent.pid", 10s);
    ASSERT_GT(agent, 0);

    auto stopped = std::chrono::steady_clock::now();
    state_->stopTest();
    EXPECT_FALSE(state_->isRunning());
    EXPECT_TRUE(tessik::testing::processEnds(agent, 15s));
    auto took = std::chrono::steady_clock::now() - stopped;
    // SIGINT and SIGTERM are ignored; SIGKILL comes three seconds after the stop.
    EXPECT_GE(took, 2900ms);
    EXPECT_FALSE(::kill(-agent, 0) == 0) << "the agent's group is still there";
    runUntil([] { return false; }, 1s);
    auto errors = items(FeedItemType::error);
    ASSERT_EQ(errors.size(), 1u) << feedText();
    EXPECT_EQ(errors[0]->title(), "Stopped");
}

TEST_F(ClaudeRunEndToEndTest, ThePrewarmRelaunchesTheAppWithTheProbeAndTellsTessikMCP) {
    MCPService::startTessikMCPServer(url());
    bool up = false;
    for (int poll = 0; poll < 200 && !up; ++poll) {
        up = MCPService::probeStatus(port_) == MCPService::StatusProbe::ours;
        if (!up) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(up);
    ASSERT_TRUE(session_.launchSampleApp({}).exitStatus == 0);
    fs::remove(AppLaunch::readinessMarker());

    AppLaunch::PrewarmOptions options;
    options.tessikMCPURL = url();
    AppLaunch::launchAppWithProbe(udid_, false, sim::kSampleAppBundleId, options);

    json status;
    for (int poll = 0; poll < 300; ++poll) {
        auto answer = http_.send({"GET", url() + "/status"});
        if (answer && answer->status == 200) {
            status = json::parse(answer->body, nullptr, false);
            if (status.is_object() && status.value("simulatorId", "") == udid_) break;
        }
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(status.value("simulatorId", ""), udid_) << status.dump();
    EXPECT_EQ(status.value("bundleId", ""), sim::kSampleAppBundleId);
    EXPECT_TRUE(fs::exists(AppLaunch::readinessMarker())) << "the relaunched app has no probe";
    auto trace = tessik::testing::readFile(AppLaunch::launchTracePath());
    EXPECT_NE(trace.find("Probe path: " + AppLaunch::stagedProbePath().string()), std::string::npos) << trace;
}

}  // namespace
}  // namespace varnel
