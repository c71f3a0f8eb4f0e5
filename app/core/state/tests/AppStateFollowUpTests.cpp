// Follow-up questions after a run: their guards, the answer in the feed, what resumes the
// session, and the watchdog.

#include "AppStateFixture.h"

#include "core/state/FollowUpQuestion.h"

#include "testing/Files.h"

namespace varnel::state_testing {
namespace {

class FollowUpTest : public AppStateTest {
protected:
    FollowUpTest() {
        runners.runScript.sessionSetup = kRunSetup;
        startRun({text("TC1: a\nTC1 PASS"), FeedItem(FeedItemType::setup, "session_id", "sess-1")});
        settle();
    }
    bool ask(const std::string& question) {
        state.setFollowUpText(question);
        return state.sendFollowUp(settings);
    }
};

TEST_F(FollowUpTest, GuardsLeaveTheQuestionWhereItWas) {
    EXPECT_FALSE(ask("   "));
    EXPECT_EQ(state.followUpText(), "   ");
    ASSERT_TRUE(ask(" Why did it pass? "));
    EXPECT_EQ(state.followUpText(), "");
    EXPECT_TRUE(state.isFollowUpRunning());
    EXPECT_EQ(state.feedItems().back().title(), "Thinking...");
    EXPECT_EQ(state.feedItems()[state.feedItems().size() - 2].detail(), "Why did it pass?");
    EXPECT_FALSE(ask("again"));
    EXPECT_EQ(state.followUpText(), "again");
}

// The Send button reads the same rule the send applies: a pasted line break used to enable
// Send while the click was ignored.
TEST_F(FollowUpTest, BlankTextHoldsNoQuestionAndSendsNothing) {
    struct Case {
        const char* text;
        bool isQuestion;
    };
    for (const Case& c : {Case{"", false}, Case{"   ", false}, Case{"\t \t", false}, Case{"\n", false},
                          Case{" \r\n\t", false}, Case{"\nwhy?\n", true}, Case{"a", true}}) {
        SCOPED_TRACE(c.text);
        state.setFollowUpText(c.text);
        EXPECT_EQ(hasFollowUpQuestion(state.followUpText()), c.isQuestion);
        if (!c.isQuestion) {
            EXPECT_FALSE(state.sendFollowUp(settings));
        }
    }
    EXPECT_TRUE(state.sendFollowUp(settings));
}

TEST_F(FollowUpTest, AnAnswerReplacesThePlaceholderKeepsImagesAndTouchesNoCase) {
    runners.followUpScript = scriptOf({FeedItem(FeedItemType::toolCall, "tap", "x"),
                                       FeedItem(FeedItemType::screenshot, "Screenshot", "now", "aW1n"),
                                       text("TC1 FAIL because"), FeedItem(FeedItemType::setup, "session_id", "sess-2")});
    ASSERT_TRUE(ask("why?"));
    auto runsBefore = history.runs().size();
    settle();
    EXPECT_FALSE(state.isRunning());
    EXPECT_FALSE(state.isFollowUpRunning());
    for (const auto& item : state.feedItems()) EXPECT_NE(item.type(), FeedItemType::thinking);
    auto shot = std::find_if(state.feedItems().begin(), state.feedItems().end(),
                             [](const FeedItem& i) { return i.title() == "Screenshot"; });
    ASSERT_NE(shot, state.feedItems().end());
    EXPECT_EQ(shot->imageBase64, "aW1n");
    EXPECT_EQ(state.liveTestCases()[0].status, TCStatus::pass);
    EXPECT_EQ(state.sessionId(), "sess-2");
    EXPECT_EQ(history.runs().size(), runsBefore);
    auto request = runners.runners.back()->followUpRequests().at(0);
    EXPECT_EQ(request.sessionId, "sess-1");
    EXPECT_EQ(request.question, "why?");
    EXPECT_EQ(request.sessionSetup, kRunSetup);
    bool sawRemoval = std::any_of(feedChanges.begin(), feedChanges.end(),
                                  [](const FeedChange& c) { return c.kind == FeedChange::Kind::removed; });
    EXPECT_TRUE(sawRemoval);
    auto trace = tessik::testing::readFile(dir.path() / "varnel-followup.log");
    EXPECT_NE(trace.find("] [Models] continueFollowUp called. question=why?, sessionId=sess-1\n"), std::string::npos);
}

// The follow-up resumes with what the run gave the agent (its instructions, its tool
// limits and the key), not with a bare session; the session's later follow-ups too.
TEST_F(FollowUpTest, TheRunsPromptToolListsAndKeyGoWithEveryFollowUpOfItsSession) {
    settings.setAnthropicAPIKey("sk-ant-follow");
    runners.followUpScript = scriptOf({FeedItem(FeedItemType::setup, "session_id", "sess-2")});
    ASSERT_TRUE(ask("why?"));
    settle();
    ASSERT_TRUE(ask("and then?"));
    settle();
    auto second = runners.runners.back()->followUpRequests().at(0);
    EXPECT_EQ(second.sessionId, "sess-2");
    EXPECT_EQ(second.sessionSetup, kRunSetup);
    EXPECT_EQ(second.anthropicAPIKey, "sk-ant-follow");

    // A new run without a resumable setup leaves none behind.
    runners.runScript.sessionSetup.reset();
    startRun({FeedItem(FeedItemType::setup, "session_id", "sess-3")});
    settle();
    ASSERT_TRUE(ask("and now?"));
    settle();
    EXPECT_EQ(runners.runners.back()->followUpRequests().at(0).sessionSetup, std::nullopt);
}

TEST_F(FollowUpTest, TheWatchdogEndsASilentFollowUpAtSixtySeconds) {
    ASSERT_TRUE(ask("hello?"));  // the service never runs: its worker job is left queued
    executor.advance(59s);
    EXPECT_TRUE(state.isFollowUpRunning());
    executor.advance(1s);
    EXPECT_FALSE(state.isRunning());
    EXPECT_EQ(state.feedItems().back().title(), "Follow-up timed out");
    EXPECT_EQ(state.feedItems().back().detail(), "No response from agent. Try a new test.");
    EXPECT_EQ(runners.runners.back()->cancelCount(), 1u);
}

TEST_F(FollowUpTest, AStaleWatchdogOrCompletionNeverTouchesANewerFollowUp) {
    ASSERT_TRUE(ask("first?"));
    executor.advance(30s);
    state.stopTest();  // routed to the follow-up
    EXPECT_EQ(state.feedItems().back().detail(), "Follow-up cancelled");
    ASSERT_TRUE(ask("second?"));
    // The first follow-up's service returns now (it was cancelled); its end is dropped.
    settle();
    // ... and the second one ran its (empty) script and ended on its own.
    EXPECT_FALSE(state.isRunning());
    ASSERT_TRUE(ask("third?"));
    executor.advance(30s);  // the first watchdog's time
    EXPECT_TRUE(state.isFollowUpRunning());
    executor.advance(30s);
    EXPECT_FALSE(state.isFollowUpRunning());
    EXPECT_EQ(state.feedItems().back().title(), "Follow-up timed out");
}

TEST_F(FollowUpTest, AThrowingServiceEndsWithTheErrorItem) {
    runners.followUpScript.error =
        std::make_exception_ptr(AgentError(AgentError::Kind::processLaunchFailed, "no such file"));
    ASSERT_TRUE(ask("why?"));
    settle();
    EXPECT_EQ(state.feedItems().back().title(), "Error");
    EXPECT_EQ(state.feedItems().back().detail(), "Failed to launch claude: no such file");
    EXPECT_FALSE(state.isRunning());
}

// Mended: the end of every follow-up used to record "test.completed" again for the run it
// asks about, so one run was counted once per question.
TEST_F(AppStateTest, AFollowUpsEndCountsTheRunNoSecondTime) {
    analytics.start(true);
    runners.runScript.sessionSetup = kRunSetup;
    ASSERT_TRUE(startRun({text("TC1: a\nTC1 PASS"), FeedItem(FeedItemType::setup, "session_id", "sess-1")}));
    settle();
    auto completed = [&] {
        auto mirror = tessik::testing::readFile(dir.path() / ".varnel" / "analytics.jsonl");
        std::size_t count = 0;
        for (auto at = mirror.find("\"test.completed\""); at != std::string::npos;
             at = mirror.find("\"test.completed\"", at + 1))
            ++count;
        return count;
    };
    ASSERT_EQ(completed(), 1u);
    // Every way a follow-up ends: answered, stopped by the user, timed out.
    runners.followUpScript = scriptOf({text("TC1 PASS, as asked"), FeedItem(FeedItemType::setup, "session_id", "sess-2")});
    state.setFollowUpText("why?");
    ASSERT_TRUE(state.sendFollowUp(settings));
    settle();
    ASSERT_FALSE(state.isRunning());
    state.setFollowUpText("and the cart?");
    ASSERT_TRUE(state.sendFollowUp(settings));
    state.stopTest();
    ASSERT_FALSE(state.isRunning());
    state.setFollowUpText("still there?");
    ASSERT_TRUE(state.sendFollowUp(settings));
    executor.advance(60s);
    ASSERT_FALSE(state.isRunning());
    settle();
    EXPECT_EQ(completed(), 1u);
    auto sent = std::count_if(analyticsClient.sent.begin(), analyticsClient.sent.end(),
                              [](const auto& signal) { return signal.first == "test.completed"; });
    EXPECT_EQ(sent, 1);
}

}  // namespace
}  // namespace varnel::state_testing
