#pragma once

// The run state on fakes: a run session with scripted runners, the library, history and
// sounds, and the feed's changes as they were told.

#include "core/state/AppState.h"

#include "varnel/testing/RunSession.h"
#include "varnel/testing/FakeTestLibrary.h"

#include <gtest/gtest.h>

namespace varnel::state_testing {

using namespace std::chrono_literals;
using Sound = FakeSoundEffects::Sound;

const SessionSetup kRunSetup{"You are a QA agent.", {"Write", "Bash"}, {"mcp__TessikMCP__tap"}};

inline FeedItem text(std::string detail) { return FeedItem(FeedItemType::agentText, "Agent", std::move(detail)); }

inline RunScript scriptOf(std::vector<FeedItem> items) {
    RunScript script;
    for (auto& item : items) script.steps.push_back({0ms, std::move(item)});
    return script;
}

class AppStateTest : public ::testing::Test, protected testing::RunSession {
protected:
    AppStateTest() {
        state.feedChanged.connect([this](FeedChange change) { feedChanges.push_back(change); });
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const auto& item : state.feedItems()) result.push_back(item.title());
        return result;
    }

    bool startRun(std::vector<FeedItem> items, std::string plan = "Check sign in") {
        auto setup = runners.runScript.sessionSetup;
        runners.runScript = scriptOf(std::move(items));
        runners.runScript.sessionSetup = setup;
        state.setTestPlan(std::move(plan));
        return state.runTest(settings);
    }

    AppState state{services()};
    std::vector<FeedChange> feedChanges;
};

}  // namespace varnel::state_testing
