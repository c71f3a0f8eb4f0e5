#pragma once

// A whole shell on the test session's fakes: recorded activations, scripted alerts, a
// watched ~/.varnel in the temporary folder, and fakes for the outside calls that count
// how often they were made.

#include "core/shell/Shell.h"

#include "varnel/testing/FakeShellPorts.h"
#include "varnel/testing/RunSession.h"
#include "varnel/testing/StreamWrites.h"

#include <gtest/gtest.h>

namespace varnel::testing {

using namespace std::chrono_literals;

class ShellFixture : public ::testing::Test, protected RunSession {
protected:
    Shell::Services shellServices() {
        return {.executor = executor,
                .worker = worker,
                .appState = state,
                .settings = settings,
                .analytics = analytics,
                .app = app,
                .alerts = alerts,
                .log = log,
                .varnelDir = varnelDir(),
                .preCheck =
                    [this] {
                        ++preChecks;
                        return preCheckAnswer;
                    },
                .currentVersion = "1.0.0",
                .downloadPage = "https://example.test/#setup",
                .diffPlanner =
                    [this](const std::string& folder) {
                        diffFolders.push_back(folder);
                        return diffPlan;
                    },
                .fetchFlows = [this] { ++flowFetches; },
                .healRegistration =
                    [this] {
                        ++heals;
                        return healAnswer;
                    },
                .installSkill =
                    [this] {
                        ++skillInstalls;
                        return false;
                    },
                .stopServer = [this] { ++serverStops; },
                .autorunDelay = 500ms};
    }

    // A run that stays in progress until the test stops it: its job is never run.
    void startHeldRun(const std::string& plan) {
        state.setTestPlan(plan);
        ASSERT_TRUE(state.runTest(settings));
        ASSERT_TRUE(state.isRunning());
    }

    bool hasConfirmation() const { return shell->handover().confirmation().has_value(); }
    // The user answers the open question, if any, as the window lets them: once it has shown
    // for the answer delay. Then what the answer brings settles.
    void answer(bool yes) {
        auto& handover = shell->handover();
        if (!handover.confirmation()) return;
        handover.confirmationShown();
        executor.advance(PlanHandover::kAnswerDelay);
        yes ? handover.accept() : handover.decline();
        settle();
    }

    AppState state{services()};
    RecordingAppControl app;
    ScriptedAlertPresenter alerts{0};
    StreamWrites log;
    std::optional<ServerService::PreCheckResponse> preCheckAnswer;
    std::optional<std::string> diffPlan;
    std::vector<std::string> diffFolders;
    int preChecks = 0;
    int flowFetches = 0;
    int heals = 0;
    MCPService::HealOutcome healAnswer{true, "registered"};
    int skillInstalls = 0;
    int serverStops = 0;
    std::unique_ptr<Shell> shell = std::make_unique<Shell>(shellServices());
};

}  // namespace varnel::testing
