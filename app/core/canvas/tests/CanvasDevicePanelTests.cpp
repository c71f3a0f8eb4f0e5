// The canvas's device panel: the app list and the build install on the selected device, the
// tap pulse and scan line, the divider and the device thumbnails.

#include "CanvasFixture.h"

namespace varnel::canvas_testing {
namespace {

// Two devices are listed, so none is selected on its own and the test picks each one itself. It
// settles after the emulator's pick but not after the simulator's first one, which gives three
// states to check: a list that belongs to the emulator, no list at all, and a list that belongs to
// the simulator.
TEST_F(CanvasModelTest, AppListIsClearedOnADeviceChangeAndTheMenuWritesTheListsDeviceKey) {
    simulators = Devices::Listing<Devices::BootedSimulator>({{kSimA, "iPhone 15", "iOS.17.5"}});
    emulators =
        Devices::Listing<Devices::AndroidEmulator>(std::vector<Devices::AndroidEmulator>{{kEmulator, "Pixel_8"}});
    canvas.detectDevices();
    settle();
    canvas.selectDevice(kEmulator);
    settle();
    ASSERT_EQ(canvas.fields().installedAppsDeviceId, kEmulator);
    // There is no settle() after this call on purpose. The job that lists the simulator's apps
    // still waits in the background worker, so the checks below see the moment between the
    // selection and its answer. Apps of the old device must not be on offer then.
    canvas.selectDevice(kSimA);
    // The emulator's apps are gone before the simulator's arrive.
    EXPECT_TRUE(canvas.fields().installedApps.empty());
    EXPECT_FALSE(canvas.fields().installedAppsDeviceId);
    // Chosen before the new list came: the selected device decides (iOS key).
    canvas.chooseApp("com.example.notes");
    EXPECT_EQ(session.settings.bundleIdentifier(), "com.example.notes");
    settle();
    EXPECT_EQ(canvas.fields().installedAppsDeviceId, kSimA);
    // The fake lists a single app for the simulator, with the id kSimA + ".app". The chosen id is
    // not in that list, so the name falls back to the last part of the id: "com.example.notes"
    // gives "notes". The app chosen next is listed, so its listed name "App" is shown.
    EXPECT_EQ(canvas.currentAppName(), "notes");
    canvas.chooseApp(std::string(kSimA) + ".app");
    EXPECT_EQ(canvas.currentAppName(), "App");
    // Choices made for a simulator write the iOS key alone. The check at the end of the test is
    // the reverse: choosing "com.example.droid" leaves the bundle identifier as it was.
    EXPECT_EQ(session.settings.androidPackageName(), "");

    canvas.selectDevice(kEmulator);
    settle();
    canvas.chooseApp("com.example.droid");
    EXPECT_EQ(session.settings.androidPackageName(), "com.example.droid");
    EXPECT_EQ(session.settings.bundleIdentifier(), std::string(kSimA) + ".app");
}

TEST_F(CanvasModelTest, DuringARunTheDeviceAndAppStayAndNoBuildIsInstalled) {
    simulators = Devices::Listing<Devices::BootedSimulator>(
        {{kSimA, "iPhone 15", "iOS.17.5"}, {kSimB, "iPhone 15 Pro", "iOS.17.5"}});
    canvas.detectDevices();
    settle();
    canvas.pickDevice(kSimA);
    settle();
    // The run stays active to the end of the test, because nothing here plays the script that
    // waits on the session's worker.
    startRun();
    EXPECT_FALSE(canvas.canChangeDevice());
    canvas.pickDevice(kSimB);
    // Clearing the selection counts as a change of device too, so it is refused like the pick of
    // another simulator.
    canvas.pickDevice(std::nullopt);
    EXPECT_EQ(canvas.fields().selectedDeviceId, kSimA);
    canvas.chooseApp("com.other.app");
    EXPECT_EQ(session.settings.bundleIdentifier(), "com.example.shop");
    canvas.installBuild("/tmp/Shop.app");
    EXPECT_FALSE(canvas.fields().isInstalling);
}

TEST_F(CanvasModelTest, AnInstallReportsItsOutcomeAndListsTheAppsAgain) {
    std::vector<std::string> installs;
    auto withInstall = services();
    // The fake succeeds for a build ending in ".app" and fails for others, so the path alone picks
    // the outcome: Shop.app succeeds, broken.ipa does not. It captures `installs` by reference,
    // which therefore has to be declared before the model that keeps the lambda.
    withInstall.installBuild = [&](const DetectedDevice& device, const std::filesystem::path& build) {
        installs.push_back(device.id + " " + build.string());
        return BuildInstaller::InstallResult{build.extension() == ".app", "done", "last line"};
    };
    // The services are handed over at construction, so a changed service needs a model of its own.
    // It shares the fixture's state, workers and recorders with `canvas`.
    CanvasModel model(withInstall);
    listOneSimulator();
    model.detectDevices();
    settle();
    // Selecting the device has already listed its apps. Counting from here leaves just the listing
    // that the install causes.
    auto listsBefore = appListsFor.size();
    model.installBuild("/tmp/Shop.app");
    EXPECT_TRUE(model.fields().isInstalling);
    // The second request is dropped, not queued: after settle() `installs` still holds Shop.app
    // alone.
    model.installBuild("/tmp/Second.app");  // one at a time
    settle();
    EXPECT_FALSE(model.fields().isInstalling);
    ASSERT_TRUE(model.fields().installOutcome);
    EXPECT_TRUE(model.fields().installOutcome->succeeded);
    EXPECT_EQ(installs, (std::vector<std::string>{std::string(kSimA) + " /tmp/Shop.app"}));
    EXPECT_EQ(appListsFor.size(), listsBefore + 1);
    // A failure keeps the list and shows the output.
    model.installBuild("/tmp/broken.ipa");
    settle();
    EXPECT_FALSE(model.fields().installOutcome->succeeded);
    EXPECT_EQ(model.fields().installOutcome->lastOutput, "last line");
    EXPECT_EQ(appListsFor.size(), listsBefore + 1);
}

// A second tap or scan is not cut short by the first one's timer.
TEST_F(CanvasModelTest, PulseAndScanEndTheirOwnTimeAfterTheirLatestStart) {
    // No device is detected, so the fallback size of 393 x 852 applies: 196.5 / 393 = 0.5 and 426
    // / 852 = 0.5. The model keeps the point as a fraction of the screen, whatever size the mockup
    // is drawn at.
    state.appendFeedItem(FeedItem(FeedItemType::toolCall, "tap", "@@tap@@\nx: 196.5\ny: 426"));
    session.executor.runPending();
    EXPECT_TRUE(canvas.fields().tapPulseVisible);
    ASSERT_TRUE(canvas.fields().tapPulsePoint);
    EXPECT_DOUBLE_EQ(canvas.fields().tapPulsePoint->x, 0.5);
    EXPECT_DOUBLE_EQ(canvas.fields().tapPulsePoint->y, 0.5);
    session.executor.advance(std::chrono::milliseconds(400));
    state.appendFeedItem(FeedItem(FeedItemType::toolCall, "tap", "@@tap@@\nx: 0\ny: 0"));
    session.executor.advance(std::chrono::milliseconds(400));  // the first tap's 0.6 s passed
    EXPECT_TRUE(canvas.fields().tapPulseVisible);
    EXPECT_DOUBLE_EQ(canvas.fields().tapPulsePoint->x, 0);
    // The second tap came at 400 ms, so its 600 ms end at 1000 ms, which is where this step
    // arrives (400 + 400 + 200).
    session.executor.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(canvas.fields().tapPulseVisible);

    state.appendFeedItem(FeedItem(FeedItemType::toolCall, "tessik_screen_text", "@@tessik_screen_text@@"));
    EXPECT_TRUE(canvas.fields().isScanningScreen);
    // While one scan follows another isScanningScreen simply stays true, so only this counter
    // shows that the scan line started again.
    EXPECT_EQ(canvas.fields().scanStarts, 1u);
    session.executor.advance(std::chrono::milliseconds(500));
    state.appendFeedItem(FeedItem(FeedItemType::toolCall, "tessik_screen_html", "@@tessik_screen_html@@"));
    EXPECT_EQ(canvas.fields().scanStarts, 2u);
    // This is 1000 ms after the first scan and 500 ms after the second. 300 ms later the second
    // has had its 800 ms and the line goes.
    session.executor.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(canvas.fields().isScanningScreen);
    session.executor.advance(std::chrono::milliseconds(300));
    EXPECT_FALSE(canvas.fields().isScanningScreen);
    EXPECT_EQ(canvas.lastToolAction(), "Reading screen layout");
}

// Items that reach the feed together animate as each would have in its turn: the last tap's
// pulse and the scan, once; the steps and activity count every item.
TEST_F(CanvasModelTest, ABatchOfItemsAnimatesAsItsItemsInTurn) {
    // A delay of zero makes every step due at once, so one pass of the worker plays the whole
    // script.
    auto step = [](FeedItem item) { return RunScript::Step{std::chrono::milliseconds(0), std::move(item)}; };
    session.runners.runScript.steps = {
        step(FeedItem(FeedItemType::toolCall, "tessik_screen_text", "@@tessik_screen_text@@")),
        step(FeedItem(FeedItemType::toolCall, "tap", "@@tap@@\nx: 0\ny: 0")),
        step(FeedItem(FeedItemType::toolCall, "tap", "@@tap@@\nx: 196.5\ny: 426")),
        step(FeedItem(FeedItemType::agentText, "Agent", "The form shows")),
    };
    startRun();
    session.worker.runPending();
    session.executor.runPending();
    // The three tool calls count as steps. The agent's text does not, but as the newest item it
    // sets the activity.
    EXPECT_EQ(canvas.fields().cachedCompletedSteps, 3);
    EXPECT_EQ(canvas.fields().cachedCurrentActivity, "The form shows");
    EXPECT_TRUE(canvas.fields().tapPulseVisible);
    ASSERT_TRUE(canvas.fields().tapPulsePoint);
    // The value is that of the second tap, not the 0 of the first. ToolAnimationRule::detect
    // judges one last item, and the batch ends with agent text, so looking at the end of the feed
    // alone would animate nothing.
    EXPECT_DOUBLE_EQ(canvas.fields().tapPulsePoint->x, 0.5);
    EXPECT_TRUE(canvas.fields().isScanningScreen);
    EXPECT_EQ(canvas.fields().scanStarts, 1u);
    session.executor.advance(std::chrono::milliseconds(600));
    EXPECT_FALSE(canvas.fields().tapPulseVisible);
}

// A drag amount is measured from the width at which the drag began, and the result is held between
// 220 and 600. Ending the drag clears that start, so the next one begins at the current width: 220
// + 30 = 250.
TEST_F(CanvasModelTest, DividerDragsFromWhereItBeganWithinItsLimits) {
    canvas.dragDivider(100);
    canvas.dragDivider(500);
    EXPECT_DOUBLE_EQ(canvas.fields().phonePanelWidth, 600);
    canvas.endDividerDrag();
    EXPECT_FALSE(canvas.fields().dividerDragStart);
    canvas.dragDivider(-1000);
    EXPECT_DOUBLE_EQ(canvas.fields().phonePanelWidth, 220);
    canvas.endDividerDrag();
    canvas.dragDivider(30);
    EXPECT_DOUBLE_EQ(canvas.fields().phonePanelWidth, 250);
}

TEST_F(CanvasModelTest, ThumbnailsAreCapturedPerListedDeviceAtTheCardsSize) {
    // An empty frame is enough, since the test asks only whether a thumbnail is there.
    struct Thumb final : DecodedFrame {};
    std::vector<std::string> captured;
    std::vector<PixelSize> decodedFor;
    auto withFrames = services();
    // The length of the answer decides what follows: the simulator's 2000 bytes go on to the
    // decoder, the emulator's 1000 bytes do not. That is why two captures lead to one decode.
    withFrames.frames = {[&](const MirroredDevice& device) {
                             captured.push_back(device.id);
                             return device.isAndroid ? std::string(1000, 'x') : std::string(2000, 'x');
                         },
                         [&](std::string_view, PixelSize shownAt) -> FramePtr {
                             decodedFor.push_back(shownAt);
                             return std::make_shared<Thumb>();
                         }};
    CanvasModel model(withFrames);
    simulators = Devices::Listing<Devices::BootedSimulator>({{kSimA, "iPhone 15", "iOS.17.5"}});
    emulators =
        Devices::Listing<Devices::AndroidEmulator>(std::vector<Devices::AndroidEmulator>{{kEmulator, "Pixel_8"}});
    model.detectDevices();
    settle();
    // Two cards on a 1000 x 560 screen at two pixels a point: a 200-point phone, its screen
    // 194 x 419.04 points.
    model.captureAllDeviceScreenshots(1000, 560, 2);
    settle();
    EXPECT_EQ(captured, (std::vector<std::string>{kSimA, kEmulator}));
    // Decoded for the card, not kept at the phone's full resolution.
    EXPECT_EQ(decodedFor, (std::vector<PixelSize>{{388, 839}}));
    // The Android capture gave only 1000 bytes: no thumbnail, the card keeps its symbol.
    EXPECT_EQ(model.fields().deviceScreenshots.size(), 1u);
    EXPECT_TRUE(model.fields().deviceScreenshots.count(kSimA));
}

}  // namespace
}  // namespace varnel::canvas_testing
