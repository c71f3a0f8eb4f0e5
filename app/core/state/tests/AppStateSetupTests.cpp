// The setup checks beside runs: only the newest answer is kept, a check answers while a run
// holds its thread, a Claude Code installed meanwhile is seen, and the live runners ask the
// window before installing.

#include "AppStateFixture.h"

#include "core/agent/LiveRunnerFactory.h"
#include "core/settings/ServiceSettings.h"
#include "core/setup/SetupService.h"
#include "core/shell/WindowConsent.h"
#include "core/state/SetupChecks.h"
#include "varnel/testing/ToolHome.h"
#include "varnel/testing/FakeShellPorts.h"

namespace varnel::state_testing {
namespace {

// The Claude Code row as the application's checker reads it.
class ClaudeRowChecker final : public SetupChecker {
public:
    SetupStatus check(const SettingsSnapshot& settings) override {
        SetupStatus status;
        status.claudeCLI = SetupChecks::checkClaude(settings);
        return status;
    }
};

// Mended: Claude Code was looked up once at start, so a CLI installed while the application
// runs (by the setup fix, npm, a terminal) stayed "Not installed" and Run refused it.
TEST_F(AppStateTest, AClaudeCodeInstalledWhileTheAppRunsIsSeenByTheSetupRowAndRun) {
    testing::ToolHome tools;
    testing::ScopedEnvironment environment(tools.environment());
    ThreadWorker threads(2);
    UserSettings looking{{defaults, secrets, executor, threads, SetupService::findClaudeBinary}};
    ClaudeRowChecker rowChecker;
    auto services = this->services(threads);
    AppState app{{services.executor, services.worker, services.defaults, services.testLibrary, services.testHistory,
                  services.sounds, services.runners, rowChecker, services.sessionLogger, services.analytics,
                  services.varnelDir, services.navPathsDir, services.followUpLog}};
    int checks = 0;
    app.changed.connect([&](StateField field) { checks += field == StateField::setupStatus; });
    auto checked = [&] {
        int before = checks;
        app.checkSetup(looking);
        return runUntil([&] { return checks > before; }, 20s);
    };
    ASSERT_TRUE(checked());
    EXPECT_EQ(app.setupStatus()->claudeCLI.message, "Not installed");
    app.setTestPlan("Plan");
    EXPECT_TRUE(app.runTest(looking));  // looked up again before the refusal
    ASSERT_TRUE(runUntil([&] { return !app.isStartingRun(); }, 20s));
    EXPECT_FALSE(app.isRunning());
    EXPECT_EQ(app.feedItems().back().title(), "Claude CLI not found");

    tools.installFakeAgent();  // as npm would, into ~/.local/bin
    ASSERT_TRUE(checked());
    EXPECT_EQ(app.setupStatus()->claudeCLI.state, StepStatus::State::ready);
    EXPECT_EQ(app.setupStatus()->claudeCLI.message, "2.1.0 (Claude Code)");
    EXPECT_EQ(looking.resolvedClaudePath(), (tools.localBin() / "claude").string());

    // Installed again elsewhere after the check: Run looks once more rather than refuse.
    std::filesystem::remove(tools.localBin() / "claude");
    ASSERT_TRUE(checked());
    EXPECT_FALSE(looking.resolvedClaudePath());
    tools.installFakeAgent();
    auto made = runners.made.size();
    EXPECT_TRUE(app.runTest(looking));
    ASSERT_TRUE(runUntil([&] { return runners.made.size() > made; }, 20s)) << "the run started";
    EXPECT_EQ(runners.made.back(), "claudeCode");
    app.stopTest();
    runUntil([&] { return !app.isRunning(); }, 20s);
}

// Mended: a run held one of the pool's threads for its whole length; with every thread taken
// by long jobs, a setup check never answered.
TEST_F(AppStateTest, ASetupCheckAnswersWhileARunHoldsItsThread) {
    ThreadWorker threads(1);
    runners.runScript = scriptOf({text("working")});
    runners.runScript.holdUntilReleased = true;
    AppState threaded{services(threads)};
    threaded.setTestPlan("Plan");
    ASSERT_TRUE(threaded.runTest(settings));
    ASSERT_TRUE(runners.runners.back()->waitUntilStarted(5s));
    bool checked = false;
    threaded.changed.connect([&](StateField field) { checked = checked || field == StateField::setupStatus; });
    threaded.checkSetup(settings);
    EXPECT_TRUE(runUntil([&] {
        worker.runPending();  // the settings' own look for Claude Code
        return checked;
    }, 20s));
    threaded.stopTest();
    runners.runners.back()->release();
}

// Mended: the application's live runners had no consent, so a run refused every install
// without asking. A real-device run asks in the window; the user's "Don't Allow" ends the
// step with its reason in the feed.
TEST_F(AppStateTest, ARunAsksInTheWindowAndADeclineShowsInTheFeed) {
    testing::ToolHome tools;
    testing::ScopedEnvironment environment(tools.environment());
    tools.installFakeAgent();
    ScriptedAlertPresenter window{0};  // "Don't Allow"
    WindowConsent consent(executor, window);
    CurlHttpClient http;
    RealSleeper sleeper;
    ServiceSettings service(defaults);
    LiveRunnerFactory live({http, sleeper, service, consent.consent()});
    ThreadWorker threads(2);
    UserSettings looking{{defaults, secrets, executor, threads, SetupService::findClaudeBinary}};
    ASSERT_TRUE(runUntil([&] { return looking.resolvedClaudePath().has_value(); }, 20s));
    looking.setTestingMode(TestingMode::realDevice);
    auto services = this->services(threads);
    AppState app{{services.executor, services.worker, services.defaults, services.testLibrary, services.testHistory,
                  services.sounds, live, services.setupChecker, services.sessionLogger, services.analytics,
                  services.varnelDir, services.navPathsDir, services.followUpLog}};
    app.setTestPlan("Open the shop");
    ASSERT_TRUE(app.runTest(looking));
    ASSERT_TRUE(runUntil([&] { return !app.isRunning(); }, 60s));
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].title, "Install iproxy");
    EXPECT_EQ(window.shown[0].buttons, (std::vector<std::string>{"Don't Allow", "Allow"}));
    auto declined = std::find_if(app.feedItems().begin(), app.feedItems().end(), [](const FeedItem& item) {
        return item.type() == FeedItemType::error &&
               item.detail() == "iproxy not installed: declined. Run: brew install libimobiledevice";
    });
    EXPECT_NE(declined, app.feedItems().end());
    EXPECT_TRUE(tools.calls("brew").empty());
}

TEST_F(AppStateTest, OnlyTheNewestSetupCheckIsKept) {
    int stored = 0;
    state.changed.connect([&](StateField field) { stored += field == StateField::setupStatus; });
    state.checkSetup(settings);
    checker.status.tessikMCP.message = "second";
    state.checkSetup(settings);
    settle();
    ASSERT_TRUE(state.setupStatus());
    EXPECT_LE(checker.checks, 2);  // an older check may end before it runs
    EXPECT_EQ(stored, 1);  // the older check's answer was dropped
    EXPECT_EQ(state.setupStatus()->tessikMCP.message, "second");
}

TEST_F(AppStateTest, CheckSetupPointsTheLibraryAtTheApp) {
    settings.setTestingMode(TestingMode::android);
    settings.setAndroidPackageName("com.shop.android");
    state.checkSetup(settings);
    ASSERT_EQ(library.bundleIds.size(), 1u);
    EXPECT_EQ(library.bundleIds[0], (std::pair<std::string, std::string>{"com.shop.android", "android"}));
}

// Mended: only the setup check pointed the library at the app, so an app chosen later in the
// device strip (or the mode tabs' platform) left the saved cases and lessons with the first.
TEST_F(AppStateTest, AfterTheSetupCheckTheLibraryFollowsEveryChangeOfTheChosenApp) {
    using Key = std::pair<std::string, std::string>;
    settings.setBundleIdentifier("com.shop.one");
    settings.setAndroidPackageName("com.shop.droid");
    state.checkSetup(settings);
    struct Step {
        const char* what;
        std::function<void()> change;
        Key followed;
    };
    const std::vector<Step> steps = {
        {"another app in the strip", [&] { settings.setBundleIdentifier("com.shop.two"); }, {"com.shop.two", "ios"}},
        {"the Android mode", [&] { settings.setTestingMode(TestingMode::android); }, {"com.shop.droid", "android"}},
        {"another package", [&] { settings.setAndroidPackageName("com.shop.droid2"); }, {"com.shop.droid2", "android"}},
        {"back to the simulator", [&] { settings.setTestingMode(TestingMode::simulatorOnly); }, {"com.shop.two", "ios"}},
        {"the first app again", [&] { settings.setBundleIdentifier("com.shop.one"); }, {"com.shop.one", "ios"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        auto calls = library.bundleIds.size();
        step.change();
        ASSERT_GT(library.bundleIds.size(), calls);
        EXPECT_EQ(library.bundleIds.back(), step.followed);
    }
    // No app chosen, or another setting: the library stays where it is.
    auto calls = library.bundleIds.size();
    settings.setBundleIdentifier("");
    settings.setMaxTurns(12);
    EXPECT_EQ(library.bundleIds.size(), calls);
}

// A run's lessons go to the app it tested; when another app was chosen meanwhile, the
// library shows that one again afterwards.
TEST_F(AppStateTest, ARunsLessonsGoToItsAppAndTheLibraryReturnsToTheChosenOne) {
    using Key = std::pair<std::string, std::string>;
    settings.setBundleIdentifier("com.shop.one");
    state.checkSetup(settings);
    settle();
    ASSERT_TRUE(startRun({text("TC1: a\nTC1 PASS")}));
    settings.setBundleIdentifier("com.shop.two");
    settle();
    EXPECT_EQ(library.lessonExtractions.size(), 1u);
    EXPECT_EQ(library.bundleIds, (std::vector<Key>{{"com.shop.one", "ios"}, {"com.shop.two", "ios"},
                                                   {"com.shop.one", "ios"}, {"com.shop.two", "ios"}}));
}

}  // namespace
}  // namespace varnel::state_testing
