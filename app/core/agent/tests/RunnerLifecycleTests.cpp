// The run lifecycle with the runner factory the application uses: a Messages API run goes
// from "Run" to its end through AppState, against scripted services.

#include "core/agent/LiveRunnerFactory.h"

#include "varnel/testing/RunSession.h"
#include "varnel/testing/ScriptedServer.h"
#include "varnel/testing/RecordingSeams.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using tessik::json::Json;
using testing::ScriptedServer;

class RunnerLifecycleTest : public ::testing::Test {
protected:
    RunnerLifecycleTest() {
        serviceSettings.setMessagesAPIURL(api.baseURL());
        tessik.scriptJson("/status", {R"({"ok":true})"});
        session.settings.setSelectedAIProvider(AIProvider::anthropicAPI);
        session.settings.setAnthropicAPIKey("sk-ant-lifecycle");
        session.settings.setTessikMCPURL(tessik.baseURL());
        session.settle();
    }

    // Runs `plan` to its end; the titles of the feed it left (the first run's tip aside).
    std::vector<std::string> run(const std::string& plan) {
        auto s = session.services();
        AppState state({s.executor, s.worker, s.defaults, s.testLibrary, s.testHistory, s.sounds, factory,
                        s.setupChecker, s.sessionLogger, s.analytics, s.varnelDir, s.navPathsDir, s.followUpLog});
        state.setTestPlan(plan);
        EXPECT_TRUE(state.runTest(session.settings));
        session.settle();
        EXPECT_FALSE(state.isRunning());
        outcome = state.lastRunOutcome();
        std::vector<std::string> titles;
        for (const auto& item : state.feedItems())
            if (item.title() != kFirstRunTipTitle) titles.push_back(item.title());
        return titles;
    }

    testing::RunSession session;
    ScriptedServer api;
    ScriptedServer tessik;
    CurlHttpClient http;
    RecordingSleeper sleeper;
    MemoryDefaultsStore serviceDefaults;
    ServiceSettings serviceSettings{serviceDefaults};
    LiveRunnerFactory factory{{http, sleeper, serviceSettings}};
    std::optional<RunOutcome> outcome;
};

TEST_F(RunnerLifecycleTest, AMessagesAPIRunGoesFromStartToTestComplete) {
    api.scriptJson("/v1/messages", {Json{{"content", {{{"type", "text"}, {"text", "TC1: Sign in [PASS]"}}}},
                                         {"stop_reason", "end_turn"}}.dump()});
    auto titles = run("TC1: Sign in");
    EXPECT_EQ(titles, (std::vector<std::string>{"Starting test", "Varnel", "Test Complete"}));
    ASSERT_EQ(api.requests().size(), 1u);
    EXPECT_EQ(api.requests()[0].header("x-api-key"), "sk-ant-lifecycle");
}

// Mended: a rejected key ends the run as an error, not as a completed test.
TEST_F(RunnerLifecycleTest, ARejectedKeyEndsTheRunAsAnError) {
    api.script("/v1/messages", {{401, R"({"type":"error"})"}});
    auto titles = run("TC1: Sign in");
    EXPECT_EQ(titles, (std::vector<std::string>{"Starting test", "API Error"}));
    EXPECT_EQ(outcome, RunOutcome::error);
}

}  // namespace
}  // namespace varnel
