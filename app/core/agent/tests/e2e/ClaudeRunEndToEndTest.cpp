// A Claude Code run as the application drives it, against real processes (ClaudeRun.h).

#include "ClaudeRun.h"

#include "core/agent/AppLaunch.h"
#include "core/agent/prompts/ToolLists.h"
#include "core/canvas/ScreenMirror.h"
#include "core/devices/ScreenCapture.h"
#include "core/library/TessikDataFetch.h"
#include "core/mcp/MCPService.h"
#include "core/tools/LoopExecutor.h"

#include "testing/Files.h"
#include "testing/ProcessWatch.h"
#include "testing/Repeating.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace varnel {
namespace {

namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;
using namespace std::chrono_literals;
using nlohmann::json;

// The run on the core's own main loop.
class ClaudeRunEndToEndTest : public testing::ClaudeRun {
protected:
    Executor& executor() override { return executor_; }
    bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) override {
        bool late = false;
        auto timer = executor_.postDelayed(limit, [&] { late = true; });
        executor_.runUntil([&] { return late || done(); });
        executor_.cancel(timer);
        return done();
    }

    LoopExecutor executor_;
};

TEST_F(ClaudeRunEndToEndTest, ASimulatorRunReadsAndChangesTheRealScreenThenAFollowUpResumesIt) {
    transcript({line({{"type", "system"}, {"session_id", "sess-e2e"}}),
                tool("session_set_defaults", {{"simulatorId", udid_}, {"bundleId", sim::kSampleAppBundleId}}),
                // The app has just been relaunched: the first call must find it.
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
    ASSERT_EQ(arguments.size(), 15u);
    auto allowed = arguments[14];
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
    EXPECT_EQ(std::vector<std::string>(resumed.begin(), resumed.begin() + 8),
              (std::vector<std::string>{"-p", "--verbose", "--output-format", "stream-json",
                                        "--dangerously-skip-permissions", "--resume", "sess-e2e", "--model"}));
    EXPECT_EQ(runs[1]["prompt"], "Why did TC1 pass?");
    EXPECT_EQ(runs[1]["systemPrompt"], runs[0]["systemPrompt"]);
    EXPECT_EQ(std::vector<std::string>(resumed.begin() + 11, resumed.end()),
              (std::vector<std::string>{"--disallowed-tools", arguments[12], "--allowed-tools", arguments[14]}));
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
    // Other members of the group are killed with it but may take a moment to be reaped.
    auto groupGone = [agent] { return ::kill(-agent, 0) != 0; };
    for (int poll = 0; poll < 100 && !groupGone(); ++poll) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(groupGone()) << "the agent's group is still there";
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
        // With the token, as Varnel sends it.
        auto answer = http_.send({"GET", url() + "/status", MCPService::apiHeaders(url())});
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

// The TCP ports a process listens on, from its sockets and the kernel's table.
std::set<int> listeningPorts(pid_t pid) {
    std::set<std::string> sockets;
    std::error_code error;
    for (const auto& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", error)) {
        auto target = fs::read_symlink(fd.path(), error).string();
        if (target.rfind("socket:[", 0) == 0) sockets.insert(target.substr(8, target.size() - 9));
    }
    std::set<int> ports;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state == "0A" && sockets.count(inode)) ports.insert(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
        }
    }
    return ports;
}

// The product as shipped: the agent's TessikMCP, the library fetch and Varnel's own TessikMCP,
// each started exactly as Varnel starts or registers it, in a user's environment. The build
// tree's TessikMCP finds the stand-in AXe and the probe in its Bundled/ folder, and xcrun
// where the simulator's tools are, with nothing set for it. Extend here for more callers
// sharing the app.
// Varnel's own instance runs first, as in the application, so the agent's calls and the
// fetch share the probe with it.
TEST_F(ClaudeRunEndToEndTest, EveryToolWorksForTheAgentVarnelRegistersAndOnlyVarnelsInstanceServesHTTP) {
    ASSERT_TRUE(startVarnelsTessikMCP());
    transcript({line({{"type", "system"}, {"session_id", "sess-shipped"}}),
                tool("session_set_defaults", {{"simulatorId", udid_}, {"bundleId", sim::kSampleAppBundleId}}),
                tool("tessik_screen_text"),
                tool("tap", {{"label", "Sign In"}, {"postDelay", 0.3}}),
                tool("tessik_screen_text"),
                line({{"type", "result"}, {"result", "## Final Report\nTC1 PASS"}, {"num_turns", 4}, {"duration_ms", 900}})});
    state_->setTestPlan("TC1: signing in without details asks for them");
    ASSERT_TRUE(state_->runTest(*settings_));
    ASSERT_TRUE(runUntil([&] { return !state_->isRunning(); }, 120s)) << feedText();

    // The run launched the app with the probe it found beside the registered TessikMCP.
    EXPECT_TRUE(feedHas("✅ Tessik SDK active")) << feedText();
    // The first probe call answers; the tap went through AXe and changed the screen.
    auto results = items(FeedItemType::toolResult);
    ASSERT_EQ(results.size(), 4u) << feedText();
    auto before = results[1]->detail().value_or("");
    auto tapped = results[2]->detail().value_or("");
    auto after = results[3]->detail().value_or("");
    EXPECT_NE(before.find("Welcome back"), std::string::npos) << before;
    EXPECT_EQ(tapped.find("Error"), std::string::npos) << tapped;
    EXPECT_NE(after.find("Enter your email and password"), std::string::npos) << after;

    // What Varnel wrote for the agent names the same TessikMCP as its registration.
    ASSERT_TRUE(MCPService::writeMCPConfig(settings_->snapshot(), ""));
    std::ifstream configFile(fs::path(MCPService::workingDirectory()) / ".mcp.json");
    auto config = json::parse(configFile, nullptr, false);
    ASSERT_TRUE(config.is_object());
    EXPECT_EQ(config["mcpServers"]["TessikMCP"]["args"], json::array());

    // The agent's TessikMCP lists all 50 tools, serves no HTTP and ends with its input.
    auto agent = startAgentsTessikMCP();
    ASSERT_TRUE(agent && agent->isRunning());
    EXPECT_EQ(config["mcpServers"]["TessikMCP"]["command"], MCPService::tessikMCPPath());
    auto listed = agent->request("tools/list", json::object());
    std::set<std::string> names;
    for (const auto& entry : listed.value("tools", json::array())) names.insert(entry.value("name", ""));
    EXPECT_EQ(names.size(), 50u) << listed.dump();
    for (const char* name : {"tap", "snapshot_ui", "session_set_defaults", "launch_app_sim", "tessik_screen_text"})
        EXPECT_TRUE(names.count(name)) << name;
    // The prompts the agent was given name only tools it has (a few argument names and the
    // Figma server's tool aside).
    const std::set<std::string> kNotTools = {"url_pattern", "event_name", "body_contains", "duration_ms",
                                             "shared_prefs", "get_screenshot"};
    auto run = agentRuns().at(0);
    ASSERT_FALSE(run.value("prompt", "").empty());
    ASSERT_FALSE(run.value("systemPrompt", "").empty());
    const std::regex prefixed("mcp__TessikMCP__([a-z_]+)");
    const std::regex bare("(?:^|[^A-Za-z0-9_])([a-z]+(?:_[a-z0-9]+)+)");
    for (const std::string& prompt : {run.value("prompt", ""), run.value("systemPrompt", "")}) {
        for (const auto* pattern : {&prefixed, &bare}) {
            for (std::sregex_iterator it(prompt.begin(), prompt.end(), *pattern), end; it != end; ++it) {
                auto named = (*it)[1].str();
                EXPECT_TRUE(names.count(named) || kNotTools.count(named)) << "the prompt names " << named;
            }
        }
    }

    // 200 of the agent's calls answer while Varnel's instance is polled as the window polls
    // it (its status and the phone's mirror), only faster.
    std::atomic<int> polls{0}, pollsFailed{0};
    std::vector<std::string> failures;
    {
        tessik::testing::Repeating varnelPolls(
            [&] {
                ++polls;
                if (MCPService::probeStatus(port_) != MCPService::StatusProbe::ours) ++pollsFailed;
                if (ScreenCapture::capture(ScreenCapture::systemTools(), udid_, false).size() <= kMinFrameBytes)
                    ++pollsFailed;
            },
            100ms);
        for (int call = 0; call < 200; ++call) {
            auto answer = agent->callTool("tessik_screen_text", json::object());
            auto text = answer.value("content", json::array()).empty() ? answer.dump()
                                                                      : answer["content"][0].value("text", "");
            if (text.find("Sign In") == std::string::npos) failures.push_back(std::to_string(call) + ": " + text);
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " of 200 failed, the first: " << failures.front();
    EXPECT_GT(polls, 0);
    EXPECT_EQ(pollsFailed, 0);

    EXPECT_TRUE(listeningPorts(agent->pid()).empty());
    pid_t agentPid = agent->pid();
    agent->endInput();
    EXPECT_TRUE(tessik::testing::processEnds(agentPid, 10s)) << "the agent's TessikMCP outlived its input";

    // The library fetch, as the drawer starts it, reads the app's flows and checklist.
    auto fetched = fetchAllFromMCP();
    ASSERT_TRUE(fetched.isComplete());
    EXPECT_FALSE(fetched.flows->empty());
    EXPECT_FALSE(fetched.qaItems->empty());

    // Only Varnel's instance serves HTTP, on the port of the settings.
    auto varnels = MCPService::runningServerPid();
    ASSERT_TRUE(varnels);
    EXPECT_EQ(listeningPorts(*varnels), std::set<int>{port_});
}

}  // namespace
}  // namespace varnel
