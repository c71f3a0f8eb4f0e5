// A run through the run state: what starts it or refuses it, the runner and config it gets,
// the feed, cases and records it leaves, the shared verdict, and stopping it.

#include "AppStateFixture.h"

#include "testing/Files.h"

#include <nlohmann/json.hpp>

namespace varnel::state_testing {
namespace {

TEST_F(AppStateTest, ABlankPlanOrARunInProgressStartsNothing) {
    state.setTestPlan(" \n\t ");
    EXPECT_FALSE(state.runTest(settings));
    EXPECT_TRUE(state.feedItems().empty());
    EXPECT_TRUE(runners.made.empty());

    runners.runScript.holdUntilReleased = false;
    ASSERT_TRUE(startRun({}));
    EXPECT_FALSE(state.runTest(settings));
    EXPECT_EQ(runners.made.size(), 1u);
}

TEST_F(AppStateTest, EachFailedCheckAppendsOneErrorItemToTheOldFeedAndStartsNothing) {
    struct Case {
        const char* name;
        std::function<void()> configure;
        std::string title;
        std::string detail;
    };
    auto missing = (dir.path() / "nowhere").string();
    std::vector<Case> cases = {
        {"dev mode without project", [&] { settings.setDevModeEnabled(true); settings.setProjectPath(""); },
         "No project path", "Set it in Settings (Cmd+,)"},
        {"dev mode with a missing project", [&] { settings.setDevModeEnabled(true); settings.setProjectPath(missing); },
         "Project path not found", "'" + missing + "' doesn't exist"},
        {"Messages API without a key",
         [&] {
             settings.setDevModeEnabled(false);
             settings.setSelectedAIProvider(AIProvider::anthropicAPI);
             settings.setAnthropicAPIKey("");
         },
         "API key required", "Set your Anthropic API key in Settings"},
    };
    state.setTestPlan("Check sign in");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.configure();
        auto before = state.feedItems().size();
        EXPECT_FALSE(state.runTest(settings));
        ASSERT_EQ(state.feedItems().size(), before + 1);
        EXPECT_EQ(state.feedItems().back().type(), FeedItemType::error);
        EXPECT_EQ(state.feedItems().back().title(), c.title);
        EXPECT_EQ(state.feedItems().back().detail(), c.detail);
        EXPECT_FALSE(state.isRunning());
    }
    EXPECT_TRUE(runners.made.empty());
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_TRUE(analyticsClient.sent.empty());
}

TEST_F(AppStateTest, ClaudeCodeWithoutAnyToolIsRefused) {
    MemoryDefaultsStore otherDefaults;
    UserSettings noTool{{otherDefaults, secrets, executor, worker, [] { return std::optional<std::string>(); }}};
    settle();
    state.setTestPlan("Plan");
    // Looked up once more before the refusal, off the main thread.
    EXPECT_TRUE(state.runTest(noTool));
    EXPECT_TRUE(state.isStartingRun());
    settle();
    EXPECT_FALSE(state.isStartingRun());
    EXPECT_FALSE(state.isRunning());
    ASSERT_EQ(titles(), std::vector<std::string>{"Claude CLI not found"});
    EXPECT_EQ(state.feedItems().back().detail(), "Install or set path in Settings");
}

// Chosen: our TessikMCP starts after the window's first frame. A run asked for before its start
// has run waits for it, starting but not yet running; one stopped meanwhile never starts.
TEST_F(AppStateTest, ARunAskedBeforeOurTessikMCPHasStartedWaitsForIt) {
    std::vector<std::function<void()>> waiting;
    auto early = services();
    early.afterServerStart = [&](std::function<void()> then) { waiting.push_back(std::move(then)); };
    AppState waits{early}, stopped{early};
    for (auto* app : {&waits, &stopped}) {
        app->setTestPlan("Check sign in");
        EXPECT_TRUE(app->runTest(settings));
        EXPECT_TRUE(app->isStartingRun());
        EXPECT_FALSE(app->isRunning());
    }
    stopped.stopTest();
    settle();
    EXPECT_TRUE(runners.made.empty());
    for (auto& then : std::exchange(waiting, {})) then();
    EXPECT_TRUE(waits.isRunning());
    EXPECT_FALSE(waits.isStartingRun());
    EXPECT_FALSE(stopped.isRunning());
    EXPECT_FALSE(stopped.isStartingRun());
    waits.stopTest();
    settle();
    EXPECT_EQ(runners.made.size(), 1u);
}

TEST_F(AppStateTest, TheProviderChoosesTheRunner) {
    struct Case {
        AIProvider provider;
        std::string toolName;
        std::string made;
    };
    const Case cases[] = {
        {AIProvider::claudeCLI, "Claude Code", "claudeCode"},
        {AIProvider::anthropicAPI, "Claude Code", "directAPI sk-ant-key http://localhost:8686"},
        {AIProvider::httpObserver, "Codex", "codex"},
        {AIProvider::httpObserver, "codex", "httpObserver http://localhost:8686"},
        {AIProvider::httpObserver, "Cursor", "httpObserver http://localhost:8686"},
    };
    settings.setAnthropicAPIKey("sk-ant-key");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made + " / " + c.toolName);
        settings.setSelectedAIProvider(c.provider);
        settings.setSelectedToolName(c.toolName);
        ASSERT_TRUE(startRun({}));
        settle();
        EXPECT_EQ(runners.made.back(), c.made);
        EXPECT_FALSE(state.isRunning());
    }
}

TEST_F(AppStateTest, TheConfigCarriesTheSettingsAndOnlyAnExactlyMatchingSavedCase) {
    settings.setTestingMode(TestingMode::android);
    settings.setAndroidPackageName("com.shop.android");
    settings.setBundleIdentifier("com.shop.ios");
    settings.setKnowledgeBase("user: demo");
    settings.setMaxTurns(42);
    state.setFigmaUrl("");
    library.lessons = "- tap slowly";
    SavedTestCase saved;
    saved.prompt = "Check sign in\n";
    saved.playbook = "the playbook";
    library.cases = {saved};
    ASSERT_TRUE(startRun({}));
    settle();
    auto config = runners.runners.back()->configs().at(0);
    EXPECT_EQ(config.testPlan, "Check sign in");
    EXPECT_EQ(config.figmaUrl, std::nullopt);
    EXPECT_EQ(config.bundleIdentifier, "com.shop.android");
    EXPECT_EQ(config.mode, TestingMode::android);
    EXPECT_EQ(config.claudePath, "/found/claude");
    EXPECT_EQ(config.knowledgeBase, "user: demo");
    EXPECT_EQ(config.lessons, "- tap slowly");
    EXPECT_EQ(config.maxTurns, 42);
    EXPECT_EQ(config.playbook, std::nullopt);  // the saved prompt has a trailing line break
    EXPECT_FALSE(config.tessikAvailable);

    library.cases[0].prompt = "Check sign in";
    ASSERT_TRUE(startRun({}));
    settle();
    EXPECT_EQ(runners.runners.back()->configs().at(0).playbook, "the playbook");
}

TEST_F(AppStateTest, ARunFeedsItsItemsRecognisesCasesAndRecordsItsEnd) {
    FeedItem shot(FeedItemType::screenshot, "Screenshot", "home screen", "iVBORw0KGgo=");
    ASSERT_TRUE(startRun({text("Test Cases Parsed\nTC1: Sign in\nTC2: Sign out"),
                          FeedItem(FeedItemType::setup, "session_id", "abc-123"), shot, text("[STEP] TC1"),
                          text("TC1 PASS"), text("TC2 ❌ wrong screen")}));
    EXPECT_TRUE(state.isRunning());
    EXPECT_EQ(sounds.played, std::vector<Sound>{Sound::started});
    executor.advance(3s);
    EXPECT_EQ(state.elapsedSeconds(), 3);
    settle();

    EXPECT_FALSE(state.isRunning());
    ASSERT_EQ(state.liveTestCases().size(), 2u);
    EXPECT_EQ(state.liveTestCases()[0].status, TCStatus::pass);
    EXPECT_EQ(state.liveTestCases()[1].status, TCStatus::fail);
    EXPECT_EQ(state.sessionId(), "abc-123");
    EXPECT_TRUE(state.canFollowUp());
    EXPECT_EQ(state.feedItems()[2].title(), "Screenshot");
    EXPECT_EQ(state.feedItems()[2].detail(), "home screen");
    EXPECT_FALSE(state.feedItems()[2].imageBase64.has_value());
    EXPECT_EQ(sounds.played, (std::vector<Sound>{Sound::started, Sound::failed}));
    EXPECT_EQ(state.lastRunOutcome(), RunOutcome::fail);

    ASSERT_EQ(history.runs().size(), 1u);
    EXPECT_EQ(history.runs()[0].passed, 1);
    EXPECT_EQ(history.runs()[0].failed, 1);
    EXPECT_EQ(history.runs()[0].total, 2);
    EXPECT_EQ(history.runs()[0].duration, 3);
    EXPECT_EQ(defaults.integer(kTotalTestsRunKey), 1);
    EXPECT_EQ(titles().back(), kFirstRunTipTitle);
    EXPECT_EQ(library.lessonExtractions.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ".varnel" / "result.json"));

    // The clock stopped with the run.
    executor.advance(5s);
    EXPECT_EQ(state.elapsedSeconds(), 3);
    // A failed case asks for feedback two seconds later.
    EXPECT_TRUE(state.shouldPromptFeedback());
    ASSERT_EQ(analyticsClient.sent.size(), 0u);  // analytics never started
}

// Items the runner sends before the main thread gets to them reach the feed, and its
// observers, as one change.
TEST_F(AppStateTest, ItemsSentTogetherReachTheFeedAsOneChange) {
    std::vector<FeedItem> items;
    for (int i = 0; i < 50; ++i) items.push_back(text("step " + std::to_string(i)));
    ASSERT_TRUE(startRun(std::move(items)));
    settle();
    ASSERT_GE(feedChanges.size(), 1u);
    EXPECT_EQ(feedChanges[0].kind, FeedChange::Kind::appended);
    EXPECT_EQ(feedChanges[0].index, 0u);
    EXPECT_EQ(feedChanges[0].count, 50u);
    EXPECT_EQ(state.feedItems()[49].detail(), "step 49");
}

// The app key is taken when the run starts: history, navigation paths and lessons belong to
// the app that was tested (the package in Android mode), whatever is chosen by the end.
TEST_F(AppStateTest, TheRecordsGoToTheAppTheRunStartedWith) {
    settings.setTestingMode(TestingMode::android);
    settings.setAndroidPackageName("com.shop.android");
    settings.setBundleIdentifier("com.shop.ios");
    ASSERT_TRUE(startRun({text("TC1: a\nTC1 PASS\nNAVIGATION_PATH:\nHome -> Cart")}));
    settings.setAndroidPackageName("com.other.app");
    settings.setTestingMode(TestingMode::simulatorOnly);
    settle();
    ASSERT_EQ(history.runs().size(), 1u);
    EXPECT_EQ(history.runs()[0].bundleId, "com.shop.android");
    EXPECT_EQ(history.runs()[0].mode, "android");
    EXPECT_TRUE(std::filesystem::exists(varnelDir() / "nav-paths" / "com.shop.android_android.json"));
    ASSERT_EQ(library.bundleIds.size(), 1u);
    EXPECT_EQ(library.bundleIds[0], (std::pair<std::string, std::string>{"com.shop.android", "android"}));
}

// The debrief reads a failing report as a failed run; result.json says the same.
TEST_F(AppStateTest, AReportThatFailedWithoutAFailedCaseIsAFailedRun) {
    ASSERT_TRUE(startRun({text("TC1: Sign in\nTC1 PASS"),
                          FeedItem(FeedItemType::complete, kFinalReportTitle,
                                   std::string(R"(Broken.
REPORT_JSON:{"status":"FAIL","summary":"Checkout breaks","steps":[]})"))}));
    settle();
    EXPECT_EQ(state.lastRunOutcome(), RunOutcome::fail);
    auto file = nlohmann::json::parse(tessik::testing::readFile(varnelDir() / "result.json"));
    EXPECT_EQ(file["status"], "fail");
    EXPECT_EQ(file["failed"], 0);
}

// Mended: a report saying "passed" or "success" wrote "fail" into result.json while the sound
// and the history said passed; one reading of the verdict serves all three.
TEST_F(AppStateTest, TheSoundTheHistoryAndResultJsonShareOneVerdict) {
    struct Case {
        const char* status;
        const char* result;
        Sound sound;
        RunStatus history;
    };
    const Case cases[] = {
        {"PASS", "pass", Sound::passed, RunStatus::pass},
        {"passed", "pass", Sound::passed, RunStatus::pass},
        {"Success", "pass", Sound::passed, RunStatus::pass},
        {"FAIL", "fail", Sound::failed, RunStatus::fail},
        {"FAILED", "fail", Sound::failed, RunStatus::fail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        auto runs = history.runs().size();
        ASSERT_TRUE(startRun({text("TC1: Sign in\nTC1 PASS"),
                              FeedItem(FeedItemType::complete, kFinalReportTitle,
                                       "Done.\nREPORT_JSON:{\"status\":\"" + std::string(c.status) +
                                           "\",\"summary\":\"s\",\"steps\":[]}")}));
        settle();
        auto file = nlohmann::json::parse(tessik::testing::readFile(varnelDir() / "result.json"));
        EXPECT_EQ(file["status"], c.result);
        EXPECT_EQ(sounds.played.back(), c.sound);
        ASSERT_EQ(history.runs().size(), runs + 1);
        EXPECT_EQ(runStatus(history.runs().front()), c.history);  // the newest first
    }
}

// Mended: a run whose agent failed or that was stopped after its cases had passed went into
// the history with its counts alone, which read as a pass. Its record keeps the outcome
// result.json has, and reads as not passed.
TEST_F(AppStateTest, ARunThatDidNotPassIsRecordedWithItsOutcomeAndNeverAsAPass) {
    const std::vector<FeedItem> passed = {text("TC1: Sign in\nTC2: Sign out"), text("TC1 PASS"), text("TC2 PASS")};
    runners.runScript = scriptOf(passed);
    runners.runScript.error = std::make_exception_ptr(AgentError(AgentError::Kind::processLaunchFailed, "exit 1"));
    state.setTestPlan("Check sign in");
    ASSERT_TRUE(state.runTest(settings));
    settle();
    ASSERT_EQ(history.runs().size(), 1u);
    EXPECT_EQ(history.runs()[0].passed, 2);
    EXPECT_EQ(history.runs()[0].outcome, RunOutcome::error);

    ASSERT_TRUE(startRun({text("TC1: Sign in\nTC2: Sign out"), text("TC1 PASS"), text("[STEP] TC2")}));
    settle();
    EXPECT_EQ(history.runs()[0].outcome, RunOutcome::incomplete);

    ThreadWorker threads(1);
    AppState threaded{services(threads)};
    runners.runScript = scriptOf(passed);
    runners.runScript.holdUntilReleased = true;
    threaded.setTestPlan("Check sign in");
    ASSERT_TRUE(threaded.runTest(settings));
    auto runner = runners.runners.back();
    ASSERT_TRUE(runUntil([&] { return threaded.liveTestCases().size() == 2 && threaded.liveTestCases()[1].status == TCStatus::pass; }));
    threaded.stopTest();
    runner->release();
    ASSERT_EQ(history.runs().size(), 3u);
    EXPECT_EQ(history.runs()[0].outcome, RunOutcome::stopped);

    for (const auto& run : history.runs())
        EXPECT_NE(runStatus(run), RunStatus::pass) << (run.outcome ? rawValue(*run.outcome) : "(none)");
    EXPECT_EQ(history.passRate(3), 0.0);
    auto stored = TestHistoryStore(history.file()).runs();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].outcome, RunOutcome::stopped);

    // A run that passed says so too.
    ASSERT_TRUE(startRun({text("TC1: Sign in\nTC1 PASS")}));
    settle();
    EXPECT_EQ(history.runs()[0].outcome, RunOutcome::pass);
    EXPECT_EQ(runStatus(history.runs()[0]), RunStatus::pass);
}

TEST_F(AppStateTest, ARunnerThatThrowsEndsWithAgentFailed) {
    runners.runScript.error = std::make_exception_ptr(AgentError(AgentError::Kind::claudeNotFound));
    state.setTestPlan("Plan");
    ASSERT_TRUE(state.runTest(settings));
    settle();
    ASSERT_EQ(titles().at(0), "Agent Failed");
    EXPECT_EQ(state.feedItems()[0].detail(), description(AgentError::Kind::claudeNotFound));
    EXPECT_EQ(state.lastRunOutcome(), RunOutcome::error);
    EXPECT_EQ(sounds.played.back(), Sound::failed);
}

TEST_F(AppStateTest, ANewRunClearsTheSessionAndOnlyClaudeCodeSessionsTakeFollowUps) {
    ASSERT_TRUE(startRun({FeedItem(FeedItemType::setup, "session_id", "first")}));
    settle();
    EXPECT_TRUE(state.canFollowUp());

    ASSERT_TRUE(startRun({text("no session here")}));
    EXPECT_EQ(state.sessionId(), std::nullopt);
    settle();
    EXPECT_FALSE(state.canFollowUp());

    settings.setSelectedAIProvider(AIProvider::httpObserver);
    settings.setSelectedToolName("Codex");
    ASSERT_TRUE(startRun({FeedItem(FeedItemType::setup, "session_id", "codex-thread")}));
    settle();
    EXPECT_EQ(state.sessionId(), "codex-thread");
    EXPECT_FALSE(state.canFollowUp());
    state.setFollowUpText("why?");
    EXPECT_FALSE(state.sendFollowUp(settings));
}

// Mended: the observer's closing item, given after a stop, was dropped.
TEST_F(AppStateTest, AfterStopTheObserversClosingItemEndsTheFeed) {
    settings.setSelectedAIProvider(AIProvider::httpObserver);
    settings.setSelectedToolName("Cursor");
    runners.runScript = scriptOf({text("Observing TessikMCP")});
    runners.runScript.holdUntilReleased = true;
    runners.runScript.closingItem = FeedItem(FeedItemType::complete, "Observation ended");
    ThreadWorker threads(1);
    AppState threaded{services(threads)};
    threaded.setTestPlan("Plan");
    ASSERT_TRUE(threaded.runTest(settings));
    auto runner = runners.runners.back();
    ASSERT_TRUE(runner->waitUntilStarted(5s));
    threaded.stopTest();
    runner->release();
    ASSERT_TRUE(runUntil([&] { return threaded.feedItems().back().title() == "Observation ended"; }, 10s));
    auto titles = std::vector<std::string>();
    for (const auto& item : threaded.feedItems()) titles.push_back(item.title());
    auto stopped = std::find(titles.begin(), titles.end(), "Stopped");
    EXPECT_NE(stopped, titles.end());
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Observation ended"), 1);
}

TEST_F(AppStateTest, StopWhileIdleDoesNothing) {
    state.stopTest();
    EXPECT_TRUE(state.feedItems().empty());
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_EQ(defaults.integer(kTotalTestsRunKey), std::nullopt);
}

TEST_F(AppStateTest, AStopFinishesOnceAndTheLateReturnOfTheCancelledRunnerIsDropped) {
    ThreadWorker threads(1);
    AppState threaded{services(threads)};
    runners.runScript = scriptOf({text("TC1: Sign in\n[STEP] TC1")});
    runners.runScript.holdUntilReleased = true;
    threaded.setTestPlan("Plan");
    ASSERT_TRUE(threaded.runTest(settings));
    auto runner = runners.runners.back();
    ASSERT_TRUE(runner->waitUntilStarted(5s));
    while (threaded.liveTestCases().empty()) {
        executor.waitForPosted(100ms);
        executor.runPending();
    }

    threaded.stopTest();
    EXPECT_FALSE(threaded.isRunning());
    EXPECT_EQ(runner->cancelCount(), 2u);  // as the agent service and as the current runner
    EXPECT_EQ(threaded.feedItems().back().title(), kFirstRunTipTitle);
    EXPECT_EQ(history.runs().size(), 1u);
    EXPECT_EQ(threaded.lastRunOutcome(), RunOutcome::stopped);
    EXPECT_EQ(sounds.played, (std::vector<Sound>{Sound::started, Sound::stopped, Sound::passed}));

    // A new run starts before the cancelled one returns.
    runners.runScript = scriptOf({text("second run")});
    runners.runScript.holdUntilReleased = true;
    ASSERT_TRUE(threaded.runTest(settings));
    auto second = runners.runners.back();
    runner->release();
    while (!runner->hasReturned()) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(second->waitUntilStarted(5s));
    executor.waitForPosted(200ms);
    executor.runPending();
    EXPECT_TRUE(threaded.isRunning());
    EXPECT_EQ(history.runs().size(), 1u);
    EXPECT_EQ(defaults.integer(kTotalTestsRunKey), 1);
    second->release();
    threaded.stopTest();
}

TEST_F(AppStateTest, TheFeedbackScheduleOverRunsOneToSix) {
    // Run 1 has no failure, 2 asks (never asked before), 3 and 4 do not, 5 asks, 6 fails and asks.
    const bool expected[] = {false, true, false, false, true, true};
    for (int run = 1; run <= 6; ++run) {
        SCOPED_TRACE(run);
        state.setShouldPromptFeedback(false);
        ASSERT_TRUE(startRun({text(run == 6 ? "TC1: a\nTC1 FAIL" : "TC1: a\nTC1 PASS")}));
        settle();
        executor.advance(2s);
        EXPECT_EQ(state.shouldPromptFeedback(), expected[run - 1]);
        EXPECT_EQ(titles().back() == kFirstRunTipTitle, run == 1);
    }
    EXPECT_EQ(defaults.integer(kTotalTestsRunKey), 6);
}

TEST_F(AppStateTest, ARunWithoutCasesCountsButLeavesNoHistory) {
    ASSERT_TRUE(startRun({text("nothing recognisable")}));
    settle();
    EXPECT_TRUE(history.runs().empty());
    EXPECT_EQ(defaults.integer(kTotalTestsRunKey), 1);
    EXPECT_EQ(state.lastRunOutcome(), RunOutcome::noTests);
    EXPECT_EQ(library.lessonExtractions.size(), 1u);
}

}  // namespace
}  // namespace varnel::state_testing
