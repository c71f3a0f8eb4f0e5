#include "ShellFixture.h"

#include "core/platform/DefaultsStore.h"
#include "core/platform/FileQuarantine.h"
#include "core/platform/SecretStore.h"

#include <algorithm>

#include <fstream>

namespace varnel::testing {
namespace {

namespace fs = std::filesystem;

// The window has drawn its first frame, as when the canvas comes at the end of the onboarding.
class ShellTest : public ShellFixture {
protected:
    ShellTest() { shell->firstFrameShown(); }
};

using LaunchTest = ShellFixture;

// Chosen: at launch the canvas is built before the window has drawn anything, and the
// start-up's processes and answers competed with that first frame, which shows none of them.
// The start-up waits for the frame, then runs once.
TEST_F(LaunchTest, TheCanvasStartUpWaitsForTheWindowsFirstFrame) {
    auto expectStartUps = [this](int times) {
        EXPECT_EQ(shell->hasStarted(), times > 0);
        EXPECT_EQ(preChecks, times);
        EXPECT_EQ(checker.checks, times);
        EXPECT_EQ(flowFetches, times);
        EXPECT_EQ(shell->urlHandler().isReady(), times > 0);
        EXPECT_EQ(shell->inbox().isWatching(), times > 0);
        EXPECT_EQ(heals, times);
    };
    shell->canvasShown();
    settle();
    expectStartUps(0);

    shell->firstFrameShown();
    settle();
    expectStartUps(1);

    // Later frames and showings run nothing again.
    shell->firstFrameShown();
    shell->canvasShown();
    settle();
    EXPECT_EQ(preChecks, 1);
    EXPECT_EQ(heals, 1);
}

// The first frame with the onboarding on the screen: nothing runs until the canvas comes.
TEST_F(LaunchTest, AFirstFrameWithoutTheCanvasStartsNothing) {
    shell->firstFrameShown();
    settle();
    EXPECT_FALSE(shell->hasStarted());
    EXPECT_EQ(preChecks, 0);
    shell->canvasShown();
    settle();
    EXPECT_TRUE(shell->hasStarted());
    EXPECT_EQ(preChecks, 1);
}

// After an update the flows fetch ran the old copy of TessikMCP that other tools run. Once
// the first frame is shown (never before: it must not delay it) the copy is refreshed on the
// worker, and the fetch waits for it.
TEST_F(LaunchTest, TheFlowsFetchWaitsForTheToolCopyRefreshedAfterTheFirstFrame) {
    std::vector<std::string> order;
    auto services = shellServices();
    services.refreshToolCopy = [&] { order.push_back("refresh"); };
    services.fetchFlows = [&] { order.push_back("fetch"); };
    shell = std::make_unique<Shell>(std::move(services));
    shell->canvasShown();
    settle();
    EXPECT_TRUE(order.empty()) << "nothing before the first frame";
    shell->firstFrameShown();
    EXPECT_TRUE(order.empty()) << "the refresh runs on the worker";
    settle();
    EXPECT_EQ(order, (std::vector<std::string>{"refresh", "fetch"}));
    shell->firstFrameShown();
    settle();
    EXPECT_EQ(order.size(), 2u);
}

// Chosen: our TessikMCP (its status probe, then its process) started as the application did,
// beside the window's first frame, which shows nothing of it. It starts once that frame is
// shown; a run asked for before the start has run waits for it, a later one does not.
TEST_F(LaunchTest, TessikMCPStartsAfterTheFirstFrameAndARunAskedBeforeWaitsForIt) {
    std::vector<std::string> order;
    shell->startServer([&] {
        order.push_back("server");
        return std::optional<MCPService::StartNotice>();
    });
    shell->afterServerStart([&] { order.push_back("early run"); });
    settle();
    EXPECT_TRUE(order.empty()) << "nothing before the first frame";
    shell->firstFrameShown();
    settle();
    shell->afterServerStart([&] { order.push_back("later run"); });
    EXPECT_EQ(order, (std::vector<std::string>{"server", "early run", "later run"}));
}

TEST_F(ShellTest, TheStartUpRunsOnceWhenTheCanvasFirstAppears) {
    shell->canvasShown();
    settle();
    EXPECT_TRUE(shell->hasStarted());
    EXPECT_EQ(analyticsClient.starts, 1);
    ASSERT_EQ(analyticsClient.sent.size(), 1u);
    EXPECT_EQ(analyticsClient.sent[0].first, "app.launched");
    EXPECT_EQ(preChecks, 1);
    EXPECT_EQ(checker.checks, 1);
    EXPECT_EQ(flowFetches, 1);
    EXPECT_TRUE(shell->urlHandler().isReady());
    EXPECT_TRUE(shell->inbox().isWatching());
    EXPECT_EQ(app.activations, 1);
    EXPECT_EQ(heals, 1);
    EXPECT_EQ(skillInstalls, 1);
    EXPECT_NE(log.str().find("[Varnel] TessikMCP: registered\n"), std::string::npos);

    // Shown again (the view came back): no second check, alert or watch.
    shell->canvasShown();
    settle();
    EXPECT_EQ(analyticsClient.starts, 1);
    EXPECT_EQ(preChecks, 1);
    EXPECT_EQ(checker.checks, 1);
    EXPECT_EQ(flowFetches, 1);
    EXPECT_EQ(heals, 1);
    EXPECT_EQ(app.activations, 1);
}

// A second start of Varnel on the same home used to run beside the first, each overwriting the
// other's saves. It hands over and ends; without a link the running window comes forward, also
// over the onboarding; a link is handled as any other.
TEST_F(ShellTest, ALaterStartBringsTheWindowForwardOrHandsItsLinkOver) {
    shell->laterStart("");
    settle();
    EXPECT_EQ(app.activations, 1);
    EXPECT_FALSE(hasConfirmation());

    shell->urlHandler().setReady();
    shell->laterStart("varnel://run?prompt=From%20a%20later%20start");
    settle();
    ASSERT_TRUE(hasConfirmation());
    EXPECT_EQ(shell->handover().confirmation()->plan, "From a later start");
}

// Analytics used to start with the canvas, after the onboarding had sent its signal.
TEST_F(ShellTest, AnalyticsStartWithTheWindowBeforeTheCanvas) {
    shell->windowShown();
    EXPECT_EQ(analyticsClient.starts, 1);
    EXPECT_TRUE(analytics.isInitialized());
    analytics.track("app.onboarding.completed");
    EXPECT_EQ(preChecks, 0) << "the rest waits for the canvas";
    EXPECT_FALSE(shell->hasStarted());
    shell->canvasShown();
    settle();
    EXPECT_EQ(analyticsClient.starts, 1);
    ASSERT_EQ(analyticsClient.sent.size(), 2u);
    EXPECT_EQ(analyticsClient.sent[0].first, "app.launched");
    EXPECT_EQ(analyticsClient.sent[1].first, "app.onboarding.completed");
    EXPECT_EQ(preChecks, 1);
}

// Mended: a failed repair was not printed, so nothing said why the agent lacks TessikMCP.
TEST_F(ShellTest, EveryRegistrationRepairOutcomeIsPrinted) {
    healAnswer = {false, "Re-register failed: claude mcp list shows no TessikMCP"};
    shell->canvasShown();
    settle();
    EXPECT_NE(log.str().find("[Varnel] TessikMCP: Re-register failed: claude mcp list shows no TessikMCP\n"),
              std::string::npos)
        << log.str();
}

// Mended: a settings file set aside whole was told only by its new name on the disk.
TEST_F(ShellTest, AFileSetAsideAtStartIsToldInTheLogAndTheWindow) {
    auto file = varnelDir() / "settings" / "defaults.json";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "{ \"bundleIdentifier\": ";
    FileDefaultsStore store(file);
    auto shown = filesSetAside();
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(shown.back().file, file);
    auto notice = "defaults.json could not be read; it was set aside as " + shown.back().aside.string() +
                  ". Varnel started without it.";
    EXPECT_TRUE(fs::exists(shown.back().aside));

    shell->canvasShown();
    settle();
    EXPECT_NE(log.str().find("[Varnel] \u26A0\uFE0F " + notice + "\n"), std::string::npos) << log.str();
    auto alert = std::find_if(alerts.shown.begin(), alerts.shown.end(),
                              [&](const Alert& a) { return a.text == notice; });
    ASSERT_NE(alert, alerts.shown.end());
    EXPECT_EQ(alert->title, "A file was set aside");
}

// Mended: a settings or secrets file set aside sent the user back to the onboarding with no
// word of it; the notice waited for the canvas. It comes with the window, whatever view it
// shows, once for each file.
TEST_F(ShellTest, AFileSetAsideIsToldWhenTheWindowShowsBeforeTheCanvas) {
    const char* names[] = {"defaults.json", "secrets.json"};
    for (const char* name : names) {
        auto file = varnelDir() / "onboarding-again" / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "{ \"anthropicAPIKey\": ";
    }
    FileDefaultsStore settingsFile(varnelDir() / "onboarding-again" / names[0]);
    FileSecretStore secretsFile(varnelDir() / "onboarding-again" / names[1]);
    auto all = filesSetAside();
    ASSERT_GE(all.size(), 2u);

    shell->windowShown();
    for (auto told = all.end() - 2; told != all.end(); ++told) {
        auto notice = setAsideNotice(*told);
        EXPECT_NE(notice.find(told->aside.string()), std::string::npos) << notice;
        EXPECT_NE(log.str().find("[Varnel] \u26A0\uFE0F " + notice + "\n"), std::string::npos) << log.str();
        EXPECT_EQ(std::count_if(alerts.shown.begin(), alerts.shown.end(), [&](const Alert& a) { return a.text == notice; }),
                  1);
    }
    auto shownBefore = alerts.shown.size();
    shell->canvasShown();
    settle();
    EXPECT_EQ(alerts.shown.size(), shownBefore) << "each file is told once";
}

// Mended: a private folder refused because another account took its name was said only on
// standard error, and a port held by another account not at all. Both reach the window.
TEST_F(ShellTest, ARefusedFolderAndAPortOfAnotherAccountAreToldInTheLogAndTheWindow) {
    auto services = shellServices();
    services.refusedFolder = [] {
        return tessik::TmpDirRefusal{"/tmp/tessik-501", "refusing the folder /tmp/tessik-501: owned by user 4321, not by this user",
                                     "/home/u/.tessik"};
    };
    shell = std::make_unique<Shell>(std::move(services));
    shell->startServer([] {
        return std::optional<MCPService::StartNotice>(
            {"TessikMCP's port is held by another account", "Port 8686 is held by another account."});
    });
    shell->windowShown();
    shell->firstFrameShown();  // the start waits for it
    settle();
    const std::string folderNotice =
        "Varnel cannot trust its usual private folder (refusing the folder /tmp/tessik-501: owned by user 4321, not by "
        "this user), so Varnel, TessikMCP and the app under test keep their files in /home/u/.tessik instead.";
    const std::pair<std::string, std::string> expected[] = {
        {"A folder was refused", folderNotice},
        {"TessikMCP's port is held by another account", "Port 8686 is held by another account."},
    };
    for (const auto& [title, text] : expected) {
        SCOPED_TRACE(title);
        EXPECT_NE(log.str().find("[Varnel] \u26A0\uFE0F " + text + "\n"), std::string::npos) << log.str();
        auto alert = std::find_if(alerts.shown.begin(), alerts.shown.end(), [&](const Alert& a) { return a.text == text; });
        ASSERT_NE(alert, alerts.shown.end());
        EXPECT_EQ(alert->title, title);
    }
    // A start with nothing to tell shows nothing.
    auto shown = alerts.shown.size();
    shell->startServer([] { return std::optional<MCPService::StartNotice>(); });
    settle();
    EXPECT_EQ(alerts.shown.size(), shown);
}

TEST_F(ShellTest, WithAnalyticsOffNothingIsSent) {
    settings.setAnalyticsEnabled(false);
    shell->canvasShown();
    settle();
    EXPECT_EQ(analyticsClient.starts, 0);
    EXPECT_TRUE(analyticsClient.sent.empty());
    EXPECT_FALSE(analytics.isInitialized());
}

// Quitting used to stop a run that had already finished, recording it a second time.
TEST_F(ShellTest, QuittingStopsOnlyARunningTestThenTheServer) {
    shell->terminate();
    EXPECT_TRUE(state.feedItems().empty());
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_EQ(serverStops, 1);

    startHeldRun("Plan");
    shell->terminate();
    EXPECT_FALSE(state.isRunning());
    auto stopped = std::count_if(state.feedItems().begin(), state.feedItems().end(),
                                 [](const FeedItem& item) { return item.title() == "Stopped"; });
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(serverStops, 2);
}

TEST_F(ShellTest, RunAndStopFollowTheRunStateAndCheckItAgainWhenChosen) {
    auto& commands = shell->commands();
    int changes = 0;
    commands.changed.connect([&] { ++changes; });
    state.setTestPlan("Plan");
    EXPECT_TRUE(commands.canRunTest());
    EXPECT_FALSE(commands.canStopTest());
    commands.stopTest();
    EXPECT_TRUE(state.feedItems().empty());

    commands.runTest();
    EXPECT_TRUE(state.isRunning());
    EXPECT_FALSE(commands.canRunTest());
    EXPECT_TRUE(commands.canStopTest());
    EXPECT_GE(changes, 1);
    commands.runTest();
    EXPECT_EQ(runners.made.size(), 1u);

    commands.stopTest();
    EXPECT_FALSE(state.isRunning());
    EXPECT_TRUE(commands.canRunTest());
}

// "New Test" during a run used to empty the feed under the running test.
TEST_F(ShellTest, NewTestIsDisabledWhileRunningAndEmptiesPlanFeedAndCasesOtherwise) {
    auto& commands = shell->commands();
    startHeldRun("TC1: Sign in");
    EXPECT_FALSE(commands.canNewTest());
    auto feed = state.feedItems().size();
    commands.newTest();
    EXPECT_EQ(state.testPlan(), "TC1: Sign in");
    EXPECT_EQ(state.feedItems().size(), feed);

    state.stopTest();
    ASSERT_FALSE(state.feedItems().empty());
    EXPECT_TRUE(commands.canNewTest());
    commands.newTest();
    EXPECT_EQ(state.testPlan(), "");
    EXPECT_TRUE(state.feedItems().empty());
    EXPECT_TRUE(state.liveTestCases().empty());
}

// Six menu items used to do nothing at all.
TEST_F(ShellTest, NamedActionsAreDisabledUntilAViewConnectsThem) {
    auto& commands = shell->commands();
    for (auto action : kNamedActions) {
        SCOPED_TRACE(std::string(actionName(action)));
        EXPECT_FALSE(commands.isConnected(action));
        commands.trigger(action);
        EXPECT_EQ(namedActionFrom(actionName(action)), action);
    }
    int saves = 0;
    commands.connectAction(NamedAction::saveTestCase, [&] { ++saves; });
    EXPECT_TRUE(commands.isConnected(NamedAction::saveTestCase));
    EXPECT_FALSE(commands.isConnected(NamedAction::history));
    commands.trigger(NamedAction::saveTestCase);
    EXPECT_EQ(saves, 1);
    commands.disconnectAction(NamedAction::saveTestCase);
    commands.trigger(NamedAction::saveTestCase);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(namedActionFrom("unknown"));
}

}  // namespace
}  // namespace varnel::testing
