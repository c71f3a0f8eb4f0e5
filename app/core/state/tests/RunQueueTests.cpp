/*
 * Runs a queue of saved cases through an AppState over fake runners, then looks at the
 * configurations those runners received and at when the queue counts as active. runAll starts the
 * first case at once; the later ones start only as settle() or the worker and executor calls let
 * waiting work proceed. Tests use that gap to stop the run, clear the queue, or change the shared
 * library and settings. What they change there reaches the later cases, because each is looked up
 * and checked when its turn comes.
 */
#include "core/state/RunQueue.h"

#include "core/shell/PlanHandover.h"
#include "varnel/testing/RunSession.h"
#include "varnel/testing/FakeShellPorts.h"

#include <gtest/gtest.h>

#include <sstream>

namespace varnel {
namespace {

using namespace std::chrono_literals;

SavedTestCase savedCase(std::string prompt, std::optional<std::string> playbook,
                        std::optional<std::string> figmaUrl = std::nullopt) {
    SavedTestCase testCase;
    // Ids keep cases apart: two cases of the fixture share a prompt, so the prompt cannot serve as
    // a key.
    testCase.id = tessik::Uuid::random();
    // Copied before the next line moves the prompt away; in the other order the name would come
    // from a moved-from string.
    testCase.name = prompt;
    testCase.prompt = std::move(prompt);
    testCase.playbook = std::move(playbook);
    testCase.figmaUrl = std::move(figmaUrl);
    return testCase;
}

class RunQueueTest : public ::testing::Test, protected testing::RunSession {
protected:
    RunQueueTest() {
        // Each run fails a case, so each asks for feedback two seconds after it ends.
        runners.runScript.steps = {{0ms, FeedItem(FeedItemType::agentText, "Agent", "TC1: a\nTC1 FAIL")}};
        // The first case has a Figma address and the second has none, so anything carried over
        // from one run to the next shows up in the second configuration.
        library.cases = {savedCase("Check sign in", "first playbook", "https://figma.test/a"),
                         savedCase("Check sign in", "second playbook"),  // the same prompt
                         savedCase("Check cart", std::nullopt, "https://figma.test/c")};
    }

    std::vector<tessik::Uuid> allIds() const {
        std::vector<tessik::Uuid> ids;
        for (const auto& c : library.cases) ids.push_back(c.id);
        return ids;
    }
    // One configuration per runner, in the order the runners were made. at(0) throws when a runner
    // has recorded none, so a runner that was made but never run fails the test.
    std::vector<TestConfig> configs() const {
        std::vector<TestConfig> result;
        for (const auto& runner : runners.runners) result.push_back(runner->configs().at(0));
        return result;
    }

    // The queue is given the state, so it stands after it: members are built in this order and
    // destroyed in reverse.
    AppState state{services()};
    RunQueue queue{{executor, state, settings, library}};
};

TEST_F(RunQueueTest, RunsEveryCaseInOrderEachWithItsOwnMaterial) {
    ASSERT_TRUE(queue.runAll(allIds()));
    EXPECT_TRUE(state.isRunning());
    EXPECT_TRUE(state.isQueueActive());
    // Counts only cases not yet started: three were queued and one is running.
    EXPECT_EQ(queue.remaining(), 2u);
    settle();

    auto seen = configs();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].testPlan, "Check sign in");
    EXPECT_EQ(seen[0].playbook, "first playbook");
    EXPECT_EQ(seen[0].figmaUrl, "https://figma.test/a");
    // Same prompt, yet its own playbook; and no address left from the first case.
    EXPECT_EQ(seen[1].testPlan, "Check sign in");
    EXPECT_EQ(seen[1].playbook, "second playbook");
    EXPECT_EQ(seen[1].figmaUrl, std::nullopt);
    EXPECT_EQ(seen[2].testPlan, "Check cart");
    EXPECT_EQ(seen[2].figmaUrl, "https://figma.test/c");
    EXPECT_FALSE(queue.isActive());
    EXPECT_FALSE(state.isQueueActive());
    EXPECT_FALSE(state.isRunning());
}

// The stop comes while two cases still wait, so a single runner made proves that neither was
// started afterwards.
TEST_F(RunQueueTest, TheUsersStopClearsTheCasesNotYetStarted) {
    ASSERT_TRUE(queue.runAll(allIds()));
    state.stopTest();
    settle();
    EXPECT_EQ(runners.made.size(), 1u);
    EXPECT_FALSE(queue.isActive());
    EXPECT_FALSE(state.isQueueActive());
    EXPECT_EQ(state.lastRunOutcome(), RunOutcome::stopped);
}

// The first case starts under the old provider. The switch made while it runs is met by the second
// case's check, which fails before a runner is made, and the third case is dropped rather than
// tried.
TEST_F(RunQueueTest, ARunThatCannotStartClearsTheRest) {
    ASSERT_TRUE(queue.runAll(allIds()));
    // The second case's pre-check fails: the API provider without a key.
    settings.setSelectedAIProvider(AIProvider::anthropicAPI);
    settle();
    EXPECT_EQ(runners.made.size(), 1u);
    EXPECT_EQ(state.feedItems().back().title(), "API key required");
    EXPECT_FALSE(queue.isActive());
    EXPECT_FALSE(state.isQueueActive());

    // The first case already failing starts nothing and leaves no queue behind.
    EXPECT_FALSE(queue.runAll(allIds()));
    EXPECT_FALSE(queue.isActive());
    EXPECT_EQ(queue.remaining(), 0u);
}

TEST_F(RunQueueTest, NothingDuringARunOrWithoutCases) {
    EXPECT_FALSE(queue.runAll({}));
    state.setTestPlan("Another plan");
    // This run is started outside the queue and never settled, so it is still going when runAll is
    // refused.
    ASSERT_TRUE(state.runTest(settings));
    EXPECT_FALSE(queue.runAll(allIds()));
    EXPECT_FALSE(state.isQueueActive());
}

TEST_F(RunQueueTest, ACaseDeletedWhileWaitingIsSkipped) {
    ASSERT_TRUE(queue.runAll(allIds()));
    // The erased case's id is still queued. The queue finds nothing for it and moves on to the
    // third, so two runs remain and the second is the cart.
    library.cases.erase(library.cases.begin() + 1);
    settle();
    auto seen = configs();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].testPlan, "Check cart");
}

TEST_F(RunQueueTest, AHeldLinkAndTheFeedbackPromptWaitForTheQueuesEnd) {
    std::ostringstream log;
    ScriptedAlertPresenter alerts;
    PlanHandover handover({executor, state, settings, alerts, log});
    ASSERT_TRUE(queue.runAll(allIds()));
    handover.submit({RequestSource::url, "varnel://test?plan=Linked", "Linked plan", std::nullopt, false});
    EXPECT_TRUE(handover.pending());

    // Between the runs the link still waits, and so does the prompt.
    worker.runPending();
    executor.runPending();
    // Three seconds exceed the two-second delay of the feedback prompt, so its absence below is
    // due to the queue and not to the clock.
    executor.advance(3s);
    EXPECT_TRUE(handover.pending());
    EXPECT_FALSE(state.shouldPromptFeedback());
    ASSERT_EQ(runners.made.size(), 2u);

    settle();
    executor.advance(3s);
    // Still three runners: the released link becomes a confirmation and does not start a run by
    // itself.
    EXPECT_EQ(runners.made.size(), 3u);
    EXPECT_FALSE(handover.pending());
    ASSERT_TRUE(handover.confirmation());
    EXPECT_EQ(handover.confirmation()->plan, "Linked plan");
    EXPECT_TRUE(state.shouldPromptFeedback());
}

// Clearing drops the two waiting cases, but the queue counts as active until the case already
// running has ended.
TEST_F(RunQueueTest, ClearingKeepsTheRunInProgressAndEndsWithIt) {
    ASSERT_TRUE(queue.runAll(allIds()));
    queue.clear();
    EXPECT_TRUE(queue.isActive());
    EXPECT_TRUE(state.isQueueActive());
    settle();
    EXPECT_EQ(runners.made.size(), 1u);
    EXPECT_FALSE(state.isQueueActive());
}

}  // namespace
}  // namespace varnel
