// The canvas model: its phases, run control, the drawers and sheets, and the report of a run.
// The pre-warm and the device poll are in CanvasPollTests.cpp, the device panel in
// CanvasDevicePanelTests.cpp.

#include "CanvasFixture.h"

namespace varnel::canvas_testing {
namespace {

// An empty feed means briefing and a feed with items means debrief, while a run in progress goes
// before both.
TEST_F(CanvasModelTest, PhaseFollowsTheRunAndTheFeed) {
    EXPECT_EQ(canvas.phase(), AppPhase::briefing);
    state.appendFeedItem(error(kNoChangesTitle, kNoChangesDetail));
    EXPECT_EQ(canvas.phase(), AppPhase::debrief);
    startRun();
    EXPECT_EQ(canvas.phase(), AppPhase::live);
    session.runners.runScript.steps = {};
    finishRun();
    EXPECT_EQ(canvas.phase(), AppPhase::debrief);
}

TEST_F(CanvasModelTest, SelectedDeviceIsTheChosenOneOrTheOnlyOne) {
    simulators = Devices::Listing<Devices::BootedSimulator>(
        {{kSimA, "iPhone 15", "iOS.17.5"}, {kSimB, "iPhone 15 Pro", "iOS.17.5"}});
    canvas.detectDevices();
    settle();
    // With two devices and no choice the model does not guess.
    EXPECT_FALSE(canvas.selectedDevice());
    canvas.selectDevice(kSimB);
    EXPECT_EQ(canvas.selectedDevice()->id, kSimB);
    // An id that is not in the list is ignored, and the earlier choice stays.
    canvas.selectDevice("not-listed");
    EXPECT_EQ(canvas.fields().selectedDeviceId, kSimB);

    // The list shrinks from two simulators to kSimA while kSimB is selected, so the selection has
    // to be dropped and made anew in one detection.
    listOneSimulator();
    canvas.detectDevices();
    settle();
    // The selected device left and one remains: it is selected through the one path.
    EXPECT_EQ(canvas.fields().selectedDeviceId, kSimA);
    EXPECT_EQ(session.settings.selectedSimulatorUDID(), kSimA);
    EXPECT_EQ(canvas.selectedDevice()->logicalWidth, 393);
}

// A single listed device is selected without a click, and that selection writes the testing mode
// and the stored id just as a manual one does.
TEST_F(CanvasModelTest, OneSelectPathWritesModeAndStoredIdAndClearingKeepsThem) {
    emulators =
        Devices::Listing<Devices::AndroidEmulator>(std::vector<Devices::AndroidEmulator>{{kEmulator, "Pixel_8"}});
    canvas.detectDevices();
    settle();
    EXPECT_EQ(canvas.fields().selectedDeviceId, kEmulator);
    EXPECT_EQ(session.settings.testingMode(), TestingMode::android);
    EXPECT_EQ(session.settings.androidEmulatorSerial(), kEmulator);
    EXPECT_EQ(canvas.fields().detectedDevices.at(0).logicalHeight, 2400);

    emulators = Devices::Listing<Devices::AndroidEmulator>(std::vector<Devices::AndroidEmulator>{});
    canvas.detectDevices();
    settle();
    EXPECT_FALSE(canvas.fields().selectedDeviceId);
    // The emulator has gone and the selection with it, but the stored serial remains as the user's
    // last choice.
    EXPECT_EQ(session.settings.androidEmulatorSerial(), kEmulator);
}

TEST_F(CanvasModelTest, FeedRefreshProviderAndActivity) {
    struct Case {
        const char* name;
        FeedItem item;
        std::string activity;
        std::string provider;
        DsColor color;
    };
    // This name is the provider shown for items that point to no other one.
    session.settings.setSelectedToolName("Cursor");
    // The cases share one feed and build on each other, so their order matters: an item that sets
    // no activity keeps the one before it, as the error keeps "Thinking...". The raw tool name has
    // its underscores turned into spaces and is cut to 30 characters: "mcp__TessikMCP__" is 16 and
    // "tessik_screen_" is 14, so the word "text" falls away and a space ends the result.
    const Case cases[] = {
        {"setup only", FeedFixtures::session("s-1"), kStartingActivity, "Cursor", DsColor::neonGreen},
        {"raw Tessik name", FeedItem(FeedItemType::toolCall, "mcp__TessikMCP__tessik_screen_text"),
         "mcp  TessikMCP  tessik screen ", "Tessik SDK", DsColor::neonPurple},
        {"known title", FeedItem(FeedItemType::toolCall, "tessik_screen_text"), "Reading screen text", "Tessik SDK",
         DsColor::neonPurple},
        {"Tap in capitals is no device", FeedItem(FeedItemType::toolResult, "Tap done"), "Reading screen text",
         "Cursor", DsColor::neonGreen},
        {"tap inside a word", FeedItem(FeedItemType::toolCall, "untapped"), "untapped", "Device", DsColor::neonBlue},
        {"agent text without detail", FeedItem(FeedItemType::agentText, "Looking"), "Looking", "Cursor",
         DsColor::neonGreen},
        {"agent text cut to 80", FeedItem(FeedItemType::agentText, "T", std::string(200, 'x')), std::string(80, 'x'),
         "Cursor", DsColor::neonGreen},
        {"thinking", thinking(), "Thinking...", "Thinking", DsColor::neonPurple},
        {"error", error("Stopped", "Cancelled by user"), "Thinking...", "Cursor", DsColor::neonRed},
        {"Figma", FeedItem(FeedItemType::toolResult, "Figma frame"), "Thinking...", "Figma", DsColor::neonPink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state.appendFeedItem(c.item);
        EXPECT_EQ(canvas.fields().cachedCurrentActivity, c.activity);
        EXPECT_EQ(canvas.fields().cachedCurrentProvider, c.provider);
        EXPECT_EQ(canvas.fields().cachedProviderColor, c.color);
    }
    // The tool calls among the cases are the raw Tessik name, tessik_screen_text and "untapped".
    // Tool results, texts, thinking and errors are no steps.
    EXPECT_EQ(canvas.fields().cachedCompletedSteps, 3);

    // Emptying the feed resets steps and provider but keeps the last activity.
    canvas.newTest();
    EXPECT_EQ(canvas.fields().cachedCompletedSteps, 0);
    EXPECT_EQ(canvas.fields().cachedCurrentProvider, "Cursor");
    EXPECT_EQ(canvas.fields().cachedCurrentActivity, "Thinking...");
}

// At zero seconds the text is empty unless a run is on, and a finished run keeps its time. There
// is no hours part: 4503 = 75 x 60 + 3 gives "75:03".
TEST(CanvasTimerTest, MinutesAndSecondsUncapped) {
    EXPECT_EQ(timerString(false, 0), "");
    EXPECT_EQ(timerString(true, 0), "00:00");
    EXPECT_EQ(timerString(false, 65), "01:05");
    EXPECT_EQ(timerString(true, 4503), "75:03");
}

TEST_F(CanvasModelTest, CanRunAndRunTestAdoptTheOnlyDevice) {
    struct Case {
        const char* name;
        std::string plan;
        bool expected;
    };
    listOneSimulator();
    canvas.detectDevices();
    // Only the worker runs here, so the listing has been made but its answer still waits in the
    // executor.
    background.runPending();  // listed, not yet applied
    EXPECT_FALSE(canvas.canRun());
    session.executor.runPending();
    // Detection had selected the only device. Clearing that shows that canRun() needs just one
    // listed device, not a selected one.
    canvas.selectDevice(std::nullopt);
    for (const auto& c : {Case{"blank plan", " \n\t ", false}, Case{"plan and one device", "Sign in", true}}) {
        SCOPED_TRACE(c.name);
        state.setTestPlan(c.plan);
        EXPECT_EQ(canvas.canRun(), c.expected);
    }
    // Both settings are made wrong for the simulator, so the checks after runTest() hold only if
    // the run selects the device through the path that writes them.
    session.settings.setSelectedSimulatorUDID("");
    session.settings.setTestingMode(TestingMode::android);
    canvas.runTest();
    EXPECT_TRUE(state.isRunning());
    EXPECT_EQ(canvas.fields().selectedDeviceId, kSimA);
    EXPECT_EQ(session.settings.testingMode(), TestingMode::simulatorOnly);
    EXPECT_EQ(session.settings.selectedSimulatorUDID(), kSimA);
    // The plan and device are still there. It is the active run that now forbids another.
    EXPECT_FALSE(canvas.canRun());
}

TEST_F(CanvasModelTest, TwoQuickDiffClicksMakeOneCallAndOutcomesAreTold) {
    session.settings.setDevModeEnabled(true);
    // Without a project path the request ends before any job is queued, so no progress is shown.
    canvas.generateFromDiff();  // no project path
    EXPECT_FALSE(canvas.fields().isGeneratingDiff);
    session.settings.setProjectPath("/tmp/project");
    canvas.generateFromDiff();
    // The first request is still waiting in the worker, so this one finds it in progress and is
    // dropped.
    canvas.generateFromDiff();
    settle();
    EXPECT_EQ(diffCalls, 1);
    // The fixture's default answer is a success with an empty optional, which becomes a single
    // feed item.
    ASSERT_EQ(state.feedItems().size(), 1u);
    EXPECT_EQ(state.feedItems()[0].title(), kNoChangesTitle);
    EXPECT_EQ(state.feedItems()[0].detail(), kNoChangesDetail);

    // A git failure says why instead of claiming a clean working copy.
    diffAnswer = tessik::Error{"not-a-repository", "Not a git repository: /tmp/project"};
    canvas.generateFromDiff();
    settle();
    EXPECT_EQ(state.feedItems().back().title(), kDiffFailedTitle);
    EXPECT_EQ(state.feedItems().back().detail(), "Not a git repository: /tmp/project");

    // A text from the diff goes into the plan, replacing what was there.
    diffAnswer = std::optional<std::string>("AUTO-TEST plan");
    canvas.generateFromDiff();
    settle();
    EXPECT_EQ(state.testPlan(), "AUTO-TEST plan");
}

// The fault: New Test during a run or a follow-up cut the history still being written.
TEST_F(CanvasModelTest, NewTestDoesNothingWhileRunningAndResetsTheSessionAfter) {
    state.setFigmaUrl("https://figma.com/file/x");
    // The session item gives the state a session id. Without one the later check that New Test
    // clears it would prove nothing.
    session.runners.runScript.steps = {{std::chrono::milliseconds(0), FeedFixtures::session("s-1")}};
    startRun();
    canvas.newTest();
    EXPECT_EQ(state.testPlan(), "Sign in");
    finishRun();
    ASSERT_TRUE(state.sessionId());
    canvas.newTest();
    EXPECT_TRUE(state.feedItems().empty());
    EXPECT_TRUE(state.testPlan().empty());
    EXPECT_FALSE(state.sessionId());
    EXPECT_FALSE(state.canFollowUp());
    EXPECT_FALSE(canvas.fields().cachedTestReport);
    // The Figma address is an input for the next test as well, so New Test keeps it while plan,
    // feed, session and report go.
    EXPECT_EQ(state.figmaUrl(), "https://figma.com/file/x");
    EXPECT_EQ(canvas.phase(), AppPhase::briefing);
}

// The fault: keys that reached the plan's field while the follow-up bar hid it ran the old
// plan again on Return and replaced the debrief. Return there runs only while it is shown.
TEST_F(CanvasModelTest, ReturnInThePlanFieldRunsOnlyWhileThePromptBarShows) {
    listOneSimulator();
    canvas.detectDevices();
    settle();
    session.runners.runScript.steps = {{std::chrono::milliseconds(0), FeedFixtures::session("s-1")}};
    EXPECT_FALSE(canvas.showsFollowUpBar());
    startRun();
    EXPECT_FALSE(canvas.showsFollowUpBar());
    finishRun();
    ASSERT_TRUE(canvas.showsFollowUpBar());
    // The plan and the device would allow a run, so the follow-up bar is the one thing that holds
    // Return back below.
    ASSERT_TRUE(canvas.canRun());
    auto const feed = state.feedItems().size();
    canvas.runFromPlanField();
    EXPECT_FALSE(state.isRunning());
    // The feed must stay as it was too, since a new run would have replaced the finished one.
    EXPECT_EQ(state.feedItems().size(), feed);

    canvas.newTest();
    EXPECT_FALSE(canvas.showsFollowUpBar());
    // New Test emptied the plan, so it has to be entered again before Return can start a run.
    state.setTestPlan("Sign in");
    canvas.runFromPlanField();
    EXPECT_TRUE(state.isRunning());
}

TEST_F(CanvasModelTest, TheReportIsParsedWhenTheRunEnds) {
    for (auto& item : finishedRun()) session.runners.runScript.steps.push_back({std::chrono::milliseconds(0), item});
    startRun();
    // The script has played, but its items and the run's end still wait in the executor. The
    // report must not be there until settle() delivers them.
    session.worker.runPending();
    EXPECT_FALSE(canvas.fields().cachedTestReport);
    settle();
    ASSERT_TRUE(canvas.fields().cachedTestReport);
    EXPECT_EQ(canvas.fields().cachedTestReport->summary, "Sign-in works");
}

TEST_F(CanvasModelTest, ShortcutsSaveAndRunOrStop) {
    canvas.requestSave();  // empty feed
    EXPECT_FALSE(canvas.fields().showSaveSheet);
    canvas.runOrStop();  // empty plan
    EXPECT_FALSE(state.isRunning());

    listOneSimulator();
    canvas.detectDevices();
    settle();
    startRun();
    canvas.requestSave();  // running
    EXPECT_FALSE(canvas.fields().showSaveSheet);
    // The same shortcut stops an active run. The script was never played, so the run ends through
    // the stop alone and leaves its stopped item in the feed, which then gives the save something
    // to keep.
    canvas.runOrStop();
    settle();
    EXPECT_FALSE(state.isRunning());
    EXPECT_TRUE(std::any_of(state.feedItems().begin(), state.feedItems().end(),
                            [](const FeedItem& item) { return item.title() == kStoppedTitle; }));

    canvas.requestSave();
    EXPECT_TRUE(canvas.fields().showSaveSheet);
    // The draft takes the plan as its prompt and leaves the name for the user to fill in.
    auto draft = canvas.draftTestCase();
    EXPECT_EQ(draft.prompt, "Sign in");
    EXPECT_TRUE(draft.name.empty());
    draft.name = "Sign in works";
    // Saving hands the draft to the service and also closes the sheet.
    canvas.saveTestCase(draft);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "Sign in works");
    EXPECT_FALSE(canvas.fields().showSaveSheet);
}

// The settings drawer lies on top of System Status: opening it from there closes Settings.
TEST_F(CanvasModelTest, SystemStatusFromTheSettingsDrawerClosesSettings) {
    canvas.openSettings("general");
    canvas.openSystemStatus();
    EXPECT_TRUE(canvas.fields().showSetup);
    EXPECT_FALSE(canvas.fields().showSettings);
    // Closing the drawer this way forgets its section as well, just as setShowSettings(false)
    // does.
    EXPECT_FALSE(canvas.fields().settingsInitialSection);
}

// After Reset All Settings and a second onboarding the settings drawer used to be open again.
TEST_F(CanvasModelTest, AHiddenCanvasComesBackWithEveryDrawerAndSheetClosed) {
    canvas.show();
    canvas.openSettings("general");
    canvas.setShowLibrary(true);
    canvas.setShowSetup(true);
    canvas.setShowLessons(true);
    canvas.setShowRecording(true);
    canvas.setShowKnowledge(true);
    canvas.setShowFeedbackSheet(true);
    canvas.setShowSaveSheet(true);
    canvas.hide();
    canvas.show();
    // Read after the second show(), so a drawer that hide() merely covered would be seen open
    // here.
    const auto& fields = canvas.fields();
    for (bool open : {fields.showSettings, fields.showLibrary, fields.showSetup, fields.showLessons,
                      fields.showRecording, fields.showKnowledge, fields.showFeedbackSheet, fields.showSaveSheet})
        EXPECT_FALSE(open);
    EXPECT_FALSE(fields.settingsInitialSection);
    // show() starts the device poll, and hide() stops its timer before the test ends.
    canvas.hide();
}

TEST_F(CanvasModelTest, SettingsDrawerForgetsItsSectionWhenClosed) {
    canvas.openSettings("general");
    EXPECT_EQ(canvas.fields().settingsInitialSection, "general");
    canvas.setShowSettings(false);
    EXPECT_FALSE(canvas.fields().settingsInitialSection);
}

// Without a backend nobody receives feedback: the request is reset and no sheet shows.
TEST_F(CanvasModelTest, FeedbackSheetOnlyWithABackend) {
    // The service reads this member at each call, so changing it takes effect on the model that
    // already exists.
    hasBackend = false;
    state.setShouldPromptFeedback(true);
    EXPECT_FALSE(state.shouldPromptFeedback());
    EXPECT_FALSE(canvas.fields().showFeedbackSheet);
    hasBackend = true;
    state.setShouldPromptFeedback(true);
    // The prompt is a request for one time: it is reset as soon as the canvas has seen it, whether
    // or not the sheet opens. A flag left set would ask again.
    EXPECT_FALSE(state.shouldPromptFeedback());
    EXPECT_TRUE(canvas.fields().showFeedbackSheet);
}


// The fault: the menu's New Test cleared only plan, feed and cases, so the "No changes
// detected" item of a later diff revived the old session's follow-up bar.
TEST_F(CanvasModelTest, MenuNewTestThenADiffWithoutChangesOffersNoFollowUp) {
    session.runners.runScript.steps = {{std::chrono::milliseconds(0), FeedFixtures::session("s-1")}};
    startRun();
    finishRun();
    ASSERT_TRUE(state.canFollowUp());
    // Called on the state and not on the canvas, so the state itself has to drop the session id.
    state.newTest();  // what the Test menu's item runs
    session.settings.setDevModeEnabled(true);
    session.settings.setProjectPath("/tmp/project");
    canvas.generateFromDiff();
    settle();
    // The "no changes" item fills the feed, which alone makes the phase debrief. A follow-up also
    // needs a session, and that one is gone.
    EXPECT_EQ(canvas.phase(), AppPhase::debrief);
    EXPECT_FALSE(state.canFollowUp());
}


// The export's header tells how the run went, whatever the settings say afterwards; a
// follow-up keeps the run's snapshot.
TEST_F(CanvasModelTest, TheRunSnapshotKeepsWhatTheRunStartedWith) {
    // There is no snapshot before the first run.
    EXPECT_FALSE(canvas.runSnapshot());
    session.settings.setTestingMode(TestingMode::android);
    session.settings.setSelectedModel(AgentModel::opus);
    session.runners.runScript.steps = {{std::chrono::milliseconds(0), FeedFixtures::session("sess-1")},
                                       {std::chrono::milliseconds(0), finalReport("# Done\nBUG-1: Cart empties")}};
    startRun();
    // Mode and model change while the run is on. The snapshot must still say Android and Opus, the
    // values at the start.
    session.settings.setTestingMode(TestingMode::simulatorOnly);
    session.settings.setSelectedModel(AgentModel::sonnet);
    // The executor's clock gives the run its duration, so these three seconds are the 3 that the
    // snapshot and the header show.
    session.executor.advance(std::chrono::seconds(3));
    finishRun();
    ASSERT_TRUE(canvas.runSnapshot());
    auto started = canvas.runSnapshot()->startedAt;
    EXPECT_EQ(canvas.runSnapshot()->mode, TestingMode::android);
    EXPECT_EQ(canvas.runSnapshot()->model, AgentModel::opus);
    EXPECT_EQ(canvas.runSnapshot()->durationSeconds, 3);

    state.setFollowUpText("Why?");
    ASSERT_TRUE(state.sendFollowUp(session.settings));
    // The follow-up takes two seconds of its own. The duration must stay 3, neither 2 nor 5, and
    // the start must not move.
    session.executor.advance(std::chrono::seconds(2));
    session.worker.runPending();
    settle();
    EXPECT_EQ(canvas.runSnapshot()->startedAt, started);
    EXPECT_EQ(canvas.runSnapshot()->durationSeconds, 3);

    auto text = canvas.reportMarkdown();
    EXPECT_NE(text.find("**Mode:** Android\n**Model:** Opus 4.6 (most capable)\n**Duration:** 3s\n"), std::string::npos);
    std::string report = "---\n# Done\nBUG-1: Cart empties";
    // Compares the tail of the export: the agent's report comes last, after the rule, with nothing
    // behind it.
    EXPECT_EQ(text.substr(text.size() - report.size()), report);
    auto summary = canvas.debriefSummary();
    // The line "BUG-1: Cart empties" counts as one bug, and its title is the text after the colon.
    EXPECT_EQ(summary.bugCount, 1);
    EXPECT_EQ(summary.textBugTitles, std::vector<std::string>{"Cart empties"});
}

TEST_F(CanvasModelTest, AFailedReportExportIsShownAndLeavesNothing) {
    tessik::testing::TemporaryDirectory dir{"canvas-export"};
    // The folder "gone" does not exist, so the write fails. The export does not create the folder,
    // reports the failure in an alert that names the file, and returns false.
    EXPECT_FALSE(canvas.saveReport(dir.path() / "gone" / "report.md", "text"));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, kExportFailedTitle);
    EXPECT_EQ(alerts.shown[0].style, Alert::Style::critical);
    EXPECT_NE(alerts.shown[0].text.find("report.md"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone"));

    EXPECT_TRUE(canvas.saveReport(dir.path() / "report.md", "text"));
    // Still the one alert from before: a successful export shows none.
    EXPECT_EQ(alerts.shown.size(), 1u);
}

}  // namespace
}  // namespace varnel::canvas_testing
