#pragma once

// A Claude Code run as the application drives it, against real processes in a temporary
// HOME: the run lifecycle with the live runners, the stand-in simulator with the sample app
// and its real probe, the real TessikMCP of the shipped tree with its Bundled/ AXe and probe
// (registered by the heal, started by the fake agent on standard I/O; Varnel's own instance
// serves the HTTP API on the settings' free port) and the fake agent as `claude`, which
// replays the transcript a test writes. The main loop is the deriving test's own: the core's
// loop for core tests, Qt's for the views.

#include "core/agent/LiveRunnerFactory.h"
#include "core/backend/Analytics.h"
#include "core/library/TestHistoryStore.h"
#include "core/library/TestLibrary.h"
#include "core/platform/DefaultsStore.h"
#include "core/platform/HttpClient.h"
#include "core/platform/SecretStore.h"
#include "core/platform/Sleeper.h"
#include "core/platform/Worker.h"
#include "core/settings/ServiceSettings.h"
#include "core/settings/UserSettings.h"
#include "core/state/AppState.h"
#include "core/state/SetupChecker.h"

#include "varnel/testing/FakeTestLibrary.h"

#include "McpServer.h"
#include "SimulatorSession.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varnel::testing {

class ClaudeRun : public ::testing::Test {
protected:
    static inline const std::string kKey = "sk-ant-e2e-0123456789";

    // One output line of the fake agent, and a TessikMCP tool it calls for real.
    static nlohmann::json line(const nlohmann::json& event) { return {{"line", event}}; }
    static nlohmann::json tool(const std::string& name, nlohmann::json arguments = nlohmann::json::object()) {
        return {{"mcpTool", name}, {"arguments", std::move(arguments)}};
    }

    // The main thread's executor, and running that loop until `done` holds or `limit` passes.
    virtual Executor& executor() = 0;
    virtual bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) = 0;

    // Boots the device, installs the sample app, and makes the settings and the session, in
    // a user's environment (only HOME, the temporary and discovery folders and the port are
    // the test's); skips without a probe in this build.
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path home() const { return session_.home(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // What the agent's next `-p` run replays.
    // The events as a list: one event in braces would be a copy of it, not a list of one, with
    // some compilers.
    void transcript(std::vector<nlohmann::json> events, nlohmann::json extra = nlohmann::json::object());
    std::vector<nlohmann::json> agentRuns() const;
    // Whether `done` holds before `limit` passes, running the main loop meanwhile.
    bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
        return runLoopUntil(done, limit);
    }

    bool feedHas(const std::string& title) const;

    // Varnel's own TessikMCP, started as Varnel starts it (MCPService, the settings' port);
    // true once it answers /status.
    bool startVarnelsTessikMCP();
    // The agent's TessikMCP as the latest run's agent starts it: the command Varnel
    // registered with `claude mcp add`, nothing added, in the environment that run was given.
    std::unique_ptr<McpServer> startAgentsTessikMCP() const;
    std::vector<const FeedItem*> items(FeedItemType type) const;
    // The feed as text, for failure messages.
    std::string feedText() const;

    tessik::simulator::testing::SimulatorSession session_{
        {.name = "varnel-claude-run-e2e",
         .discoveryFolder = "discovery",
         .onRunFailure = [](const std::string& message) { ADD_FAILURE() << message; }}};
    std::unique_ptr<tessik::simulator::testing::ScopedEnvironment> environment_;
    int port_ = 0;
    std::string udid_;

    std::unique_ptr<ThreadWorker> worker_ = std::make_unique<ThreadWorker>(2);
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

}  // namespace varnel::testing
