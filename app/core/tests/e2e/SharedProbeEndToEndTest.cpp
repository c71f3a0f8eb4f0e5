// One app under test for every TessikMCP of a real run, kept across relaunches: the sample
// app with its probe in the stand-in simulator; Varnel's own TessikMCP started as Varnel
// starts it (HTTP on the user's port, standard input closed); the agent's on standard I/O;
// the library fetch. Nothing is asked twice: an agent does not retry a first call.

#include "core/library/TessikDataFetch.h"
#include "core/agent/AppLaunch.h"
#include "core/mcp/MCPService.h"
#include "core/platform/HttpClient.h"

#include "McpServer.h"
#include "SimulatorSession.h"

#include "common/Discovery.h"
#include "testing/Files.h"
#include "testing/Repeating.h"
#include "testing/ShippedTree.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

namespace varnel {
namespace {

namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

using tessik::testing::Repeating;

class SharedProbeEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (sim::probeLibrary().empty()) GTEST_SKIP() << "no probe in this build";
        auto udid = session_.launchSampleAppWithProbe();
        ASSERT_TRUE(udid.has_value());
        udid_ = *udid;
        auto environment = session_.environment();
        // The core as the installed Varnel runs it: TessikMCP and the probe from the shipped tree.
        environment["VARNEL_BUNDLE_DIR"] = tessik::testing::shippedTree().string();
        scoped_ = std::make_unique<sim::ScopedEnvironment>(environment);
        ASSERT_TRUE(newAppServes(0));

        MCPService::startTessikMCPServer(url_);
        bool serving = false;
        for (int i = 0; i < 200 && !serving; ++i) {
            serving = MCPService::probeStatus(port_) == MCPService::StatusProbe::ours;
            if (!serving) std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(serving);
    }
    void TearDown() override { MCPService::stopTessikMCPServer(); }

    std::optional<std::string> get(const std::string& path) {
        auto reply = http_.send({.url = url_ + path, .headers = MCPService::apiHeaders(url_), .timeout = 10s});
        if (!reply || reply->status != 200) return std::nullopt;
        return reply->body;
    }
    std::optional<std::string> post(const std::string& path, const json& body) {
        auto headers = MCPService::apiHeaders(url_);  // as Varnel sends them
        headers.emplace_back("Content-Type", "application/json");
        auto reply = http_.send({.method = "POST", .url = url_ + path, .headers = headers,
                                 .body = body.dump(), .timeout = 10s});
        if (!reply || reply->status != 200) return std::nullopt;
        return reply->body;
    }
    bool statusReadsConnected() {
        auto body = get("/tessik/status");
        return body && body->find("Tessik: CONNECTED") != std::string::npos;
    }

    // The pid of the probe advertised by a process other than `previous` (0: any), once
    // one serves; 0 after 20 s.
    int newAppServes(int previous) {
        tessik::discovery::DirectoryRegistry registry(*session_.discoveryDirectory());
        for (auto deadline = Clock::now() + 20s; Clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
            for (const auto& record : registry.browse("_tessik._tcp"))
                if (record.pid != previous) return record.pid;
        }
        return 0;
    }

    std::unique_ptr<testing::McpServer> startAgentsTessikMCP() {
        return std::make_unique<testing::McpServer>(std::vector<std::string>{MCPService::tessikMCPPath()},
                                                     session_.home() / "agent-tessikmcp.log");
    }
    static std::string text(const json& result) {
        if (!result.is_object() || !result.contains("content") || result["content"].empty()) return result.dump();
        return result["content"][0].value("text", "");
    }

    // How often the probe took a new client, from the app's log.
    std::size_t probeConnections() const {
        std::ifstream log(session_.home() / ".simkit" / "logs" / (std::string(sim::kSampleAppBundleId) + ".log"));
        std::size_t count = 0;
        for (std::string line; std::getline(log, line);)
            if (line.find("[TessikProbe] New connection received") != std::string::npos) ++count;
        return count;
    }

    sim::SimulatorSession session_{{.name = "varnel-shared-probe-e2e",
                                    .discoveryFolder = "discovery",
                                    .onRunFailure = [](const std::string& m) { ADD_FAILURE() << m; }}};
    std::string udid_;
    int port_ = tessik::testing::unusedLoopbackPort();
    std::string url_ = "http://127.0.0.1:" + std::to_string(port_);
    std::unique_ptr<sim::ScopedEnvironment> scoped_;
    CurlHttpClient http_;
};

// NOTE: after a relaunch the first probe call waited 8 s and answered "Tessik not
// connected" (the ended app's record was taken for the new app's), and Varnel's HTTP-serving
// instance never found the new app. Both now follow the app by themselves.
TEST_F(SharedProbeEndToEndTest, AfterARelaunchTheAgentsNextCallAndVarnelsStatusFindTheNewApp) {
    auto agent = startAgentsTessikMCP();
    ASSERT_TRUE(agent->isRunning());
    auto first = text(agent->callTool("tessik_screen_text", json::object()));
    EXPECT_NE(first.find("Sign In"), std::string::npos) << first;

    struct Relaunch {
        const char* name;
        std::function<void()> run;
    };
    const Relaunch kRelaunches[] = {
        {"simctl terminate, then launch",
         [&] {
             ASSERT_EQ(session_.run({"xcrun", "simctl", "terminate", udid_, sim::kSampleAppBundleId}).exitStatus, 0);
             auto launched = session_.launchSampleApp();
             ASSERT_EQ(launched.exitStatus, 0) << launched.standardError;
         }},
        {"Varnel's launcher", [&] { AppLaunch::prewarm(udid_, false, sim::kSampleAppBundleId, {.tessikMCPURL = url_}); }},
    };
    for (const auto& relaunch : kRelaunches) {
        SCOPED_TRACE(relaunch.name);
        tessik::discovery::DirectoryRegistry registry(*session_.discoveryDirectory());
        auto before = registry.browse("_tessik._tcp");
        ASSERT_EQ(before.size(), 1u);

        // Watches, from the relaunch on, when the new app serves and when Varnel's status says so.
        std::mutex mutex;
        std::optional<Clock::time_point> served, connectedAfter;
        std::atomic<bool> relaunched{false};
        Repeating watch(
            [&] {
                if (!relaunched) return;
                auto asked = Clock::now();
                std::optional<Clock::time_point> servedAt;
                {
                    std::lock_guard lock(mutex);
                    servedAt = served;
                }
                if (!servedAt) {
                    for (const auto& record : registry.browse("_tessik._tcp"))
                        if (record.pid != before[0].pid) {
                            std::lock_guard lock(mutex);
                            served = asked;
                        }
                    return;
                }
                if (statusReadsConnected()) {
                    std::lock_guard lock(mutex);
                    if (!connectedAfter) connectedAfter = Clock::now();
                }
            },
            10ms);

        relaunched = true;
        relaunch.run();
        auto started = Clock::now();
        auto next = text(agent->callTool("tessik_screen_text", json::object()));
        auto took = Clock::now() - started;
        EXPECT_NE(next.find("Sign In"), std::string::npos) << next;
        EXPECT_LT(took, 8s) << "the first call after the relaunch waited for the old app";
        std::cout << "[measure] " << relaunch.name << ": next agent call "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms" << std::endl;

        for (auto deadline = Clock::now() + 20s; Clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
            std::lock_guard lock(mutex);
            if (connectedAfter) break;
        }
        std::lock_guard lock(mutex);
        ASSERT_TRUE(served.has_value()) << "the new app never advertised";
        ASSERT_TRUE(connectedAfter.has_value()) << "Varnel's status never read CONNECTED again";
        EXPECT_LT(*connectedAfter - *served, 2s);
        std::cout << "[measure] " << relaunch.name << ": Varnel's status CONNECTED "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(*connectedAfter - *served).count()
                  << " ms after the new app served" << std::endl;
    }
}

// NOTE: the probe served one client at a time, so the instances of one run knocked each
// other off (and each reconnection cost a full sync); the agent's calls then failed now and
// then. It now serves them side by side.
TEST_F(SharedProbeEndToEndTest, TwoHundredAgentCallsSucceedWhileVarnelPollsAndTheLibraryFetches) {
    auto agent = startAgentsTessikMCP();
    ASSERT_TRUE(agent->isRunning());
    auto connectionsBefore = probeConnections();

    // Varnel's instance asked as the application asks it (status, the mirror, the observer's
    // network and log polls, the direct runner's screen text), faster than the application
    // does, and as an MCP client; the library fetch started again and again.
    std::atomic<int> varnelScreenTexts{0}, varnelScreenTextsFailed{0}, fetches{0}, fetchesIncomplete{0};
    int mcpId = 0;
    {
        Repeating rest(
            [&] {
                auto screen = get("/tessik/screen-text");
                ++varnelScreenTexts;
                if (!screen || screen->find("Sign In") == std::string::npos) ++varnelScreenTextsFailed;
                for (const char* path : {"/status", "/tessik/status", "/screenshot", "/tessik/network-logs?limit=50",
                                         "/tessik/app-logs?limit=10"})
                    get(path);
            },
            100ms);
        Repeating mcp(
            [&] {
                post("/mcp", {{"jsonrpc", "2.0"},
                              {"id", ++mcpId},
                              {"method", "tools/call"},
                              {"params", {{"name", "tessik_screen_text"}, {"arguments", json::object()}}}});
            },
            200ms);
        Repeating fetch(
            [&] {
                std::ostringstream console;
                auto data = fetchAllFromMCP({.console = &console});
                ++fetches;
                if (!data.isComplete() || data.flows->empty() || data.qaItems->empty()) ++fetchesIncomplete;
            },
            500ms);

        std::vector<std::string> failures;
        std::vector<long long> millis;
        for (int call = 0; call < 200; ++call) {
            auto started = Clock::now();
            auto answer = text(agent->callTool("tessik_screen_text", json::object()));
            millis.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
            if (answer.find("Sign In") == std::string::npos) failures.push_back(std::to_string(call) + ": " + answer);
            // An agent thinks between its calls; the polls and fetches run meanwhile.
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_TRUE(failures.empty()) << failures.size() << " of 200 failed, the first: " << failures.front();

        std::sort(millis.begin(), millis.end());
        std::cout << "[measure] 200 agent calls: " << failures.size() << " failed, median " << millis[100] << " ms, max "
                  << millis.back() << " ms; probe connections meanwhile " << probeConnections() - connectionsBefore
                  << "; Varnel's screen text " << varnelScreenTextsFailed << " of " << varnelScreenTexts
                  << " failed; library fetches " << fetchesIncomplete << " of " << fetches << " incomplete" << std::endl;
    }
    EXPECT_GT(varnelScreenTexts, 0);
    EXPECT_EQ(varnelScreenTextsFailed, 0);
    EXPECT_GT(fetches, 0);
    EXPECT_EQ(fetchesIncomplete, 0);
    EXPECT_TRUE(statusReadsConnected());
}

}  // namespace
}  // namespace varnel
