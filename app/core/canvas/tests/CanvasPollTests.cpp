// The canvas's pre-warm and device poll: one pre-warm per device and app, none during a run,
// one poll timer, no poll during a run, and stale listings dropped.

#include "CanvasFixture.h"

namespace varnel::canvas_testing {
namespace {

// Chosen: at launch the canvas is shown before the window's first frame, and its device
// listing and AI tool look-ups (processes each) competed with that frame, which shows none of
// them. They start once the frame is on the screen; a canvas hidden before it starts nothing.
TEST_F(CanvasModelTest, TheDevicesAndToolsAreLookedUpOnceTheFirstFrameIsShown) {
    std::vector<std::function<void()>> waiting;
    auto deferred = services();
    deferred.afterFirstFrame = [&](std::function<void()> task) { waiting.push_back(std::move(task)); };
    CanvasModel shown{deferred}, hidden{deferred};
    listOneSimulator();
    shown.show();
    hidden.show();
    hidden.hide();
    settle();
    EXPECT_EQ(toolDetections, 0);
    EXPECT_TRUE(shown.fields().detectedDevices.empty());
    EXPECT_FALSE(shown.fields().devicePollTimer);
    for (auto& task : std::exchange(waiting, {})) task();
    settle();
    EXPECT_EQ(toolDetections, 1);
    EXPECT_EQ(shown.fields().detectedDevices.size(), 1u);
    EXPECT_TRUE(shown.fields().devicePollTimer);
    EXPECT_TRUE(hidden.fields().detectedDevices.empty());
    EXPECT_FALSE(hidden.fields().devicePollTimer);
}

TEST_F(CanvasModelTest, PreWarmLatchOncePerDeviceAndApp) {
    listOneSimulator();
    canvas.detectDevices();
    settle();
    ASSERT_EQ(launches, (std::vector<Launch>{{kSimA, false, "com.example.shop"}}));
    EXPECT_TRUE(canvas.fields().isPreWarmed);

    canvas.selectDevice(kSimA);  // the same device: no second launch
    session.settings.setAndroidPackageName("com.example.droid");  // Android id with an iOS device: nothing
    EXPECT_EQ(launches.size(), 1u);
    session.settings.setBundleIdentifier("com.example.other");
    EXPECT_EQ(launches.back(), (Launch{kSimA, false, "com.example.other"}));

    session.settings.setBundleIdentifier("");  // an empty id retries later
    EXPECT_EQ(launches.size(), 2u);
}

// The fault: a pre-warm during a run restarted the app under test. It is owed to the run's end.
TEST_F(CanvasModelTest, PreWarmDuringARunWaitsForItsEnd) {
    startRun();
    listOneSimulator();
    canvas.detectDevices();
    settle();
    // During a run detection updates the list, never the selection.
    EXPECT_EQ(canvas.fields().detectedDevices.size(), 1u);
    EXPECT_FALSE(canvas.fields().selectedDeviceId);
    canvas.selectDevice(kSimA);
    EXPECT_TRUE(launches.empty());
    EXPECT_FALSE(canvas.fields().isPreWarmed);
    finishRun();
    EXPECT_EQ(launches, (std::vector<Launch>{{kSimA, false, "com.example.shop"}}));
}

TEST_F(CanvasModelTest, ShowHideShowKeepsOnePollTimerAndTheNewestTools) {
    tools = {{"claude_code", "Claude Code", "terminal", "", true, false, false}};
    canvas.show();
    canvas.hide();
    canvas.show();
    settle();
    EXPECT_EQ(session.executor.timerCount(), 1u);
    EXPECT_EQ(toolDetections, 2);
    EXPECT_EQ(canvas.fields().cachedTools.size(), 1u);
    EXPECT_EQ(canvas.fields().cachedAppIcon, "icon");
    canvas.hide();
    EXPECT_EQ(session.executor.timerCount(), 0u);
}

TEST_F(CanvasModelTest, PollEveryFiveSecondsIsIdleDuringARun) {
    canvas.startDevicePolling();
    listOneSimulator();
    session.executor.advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(background.pendingCount(), 0u);
    session.executor.advance(std::chrono::milliseconds(1));
    settle();
    ASSERT_EQ(canvas.fields().detectedDevices.size(), 1u);
    EXPECT_FALSE(canvas.fields().detectedDevices[0].isMeasured());

    startRun();
    simulators = Devices::Listing<Devices::BootedSimulator>(std::vector<Devices::BootedSimulator>{});
    session.executor.advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(background.pendingCount(), 0u);
    canvas.hide();
}

// The fault: detection and poll tasks were not ordered, so an older listing that finished
// last put back a device that had gone.
TEST_F(CanvasModelTest, AStaleListingIsDroppedButItsSizesAreKept) {
    // The poll runs first and sees two devices; the older detection saw only the first.
    queuedSimulators.push_back(
        std::vector<Devices::BootedSimulator>{{kSimA, "iPhone 15", "iOS.17.5"}, {kSimB, "iPhone 15 Pro", "iOS.17.5"}});
    queuedSimulators.push_back(std::vector<Devices::BootedSimulator>{{kSimA, "iPhone 15", "iOS.17.5"}});
    canvas.detectDevices();  // older, measures
    canvas.startDevicePolling();
    session.executor.advance(std::chrono::milliseconds(5000));
    ASSERT_EQ(background.pendingCount(), 2u);
    // The newer poll answers first, then the older detection.
    background.runPending(true);
    session.executor.runPending();
    ASSERT_EQ(canvas.fields().detectedDevices.size(), 2u);
    EXPECT_EQ(canvas.fields().detectedDevices[0].logicalWidth, 393);
    EXPECT_FALSE(canvas.fields().detectedDevices[1].isMeasured());
    canvas.hide();
}

TEST_F(CanvasModelTest, AppListOfAnotherDeviceIsDropped) {
    simulators = Devices::Listing<Devices::BootedSimulator>(
        {{kSimA, "iPhone 15", "iOS.17.5"}, {kSimB, "iPhone 15 Pro", "iOS.17.5"}});
    canvas.detectDevices();
    settle();
    canvas.selectDevice(kSimA);
    canvas.selectDevice(kSimB);
    settle();
    ASSERT_EQ(canvas.fields().installedApps.size(), 1u);
    EXPECT_EQ(canvas.fields().installedApps[0].bundleId, std::string(kSimB) + ".app");
}

}  // namespace
}  // namespace varnel::canvas_testing
