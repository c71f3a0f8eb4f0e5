// The onboarding model's device page (simulators, emulators, the app under test) and its
// Android CLI card.

#include "OnboardingFixture.h"

namespace varnel::onboarding_testing {
namespace {

// ---- the device page ----

TEST_F(OnboardingTest, TheFirstSimulatorBecomesTheDefaultWithoutChangingTheMode) {
    settings.setTestingMode(TestingMode::realDevice);
    simulators =
        std::vector<Devices::BootedSimulator>{{kSimA, "iPhone 15", "iOS.17.5"}, {kSimB, "iPhone 15 Pro", "iOS.17.5"}};
    model().refreshDevices();
    settle();
    EXPECT_EQ(settings.selectedSimulatorUDID(), kSimA);
    EXPECT_EQ(settings.testingMode(), TestingMode::realDevice);
    EXPECT_EQ(appListsFor, std::vector<std::string>{std::string("sim:") + kSimA});
    EXPECT_EQ(model().fields().installedApps.size(), 1u);
    EXPECT_TRUE(model().showsAppCard());
}

TEST_F(OnboardingTest, AStaleStoredSimulatorStaysAndItsAppsAreStillAsked) {
    settings.setSelectedSimulatorUDID(kSimB);
    simulators = std::vector<Devices::BootedSimulator>{{kSimA, "iPhone 15", "iOS.17.5"}};
    model().refreshDevices();
    settle();
    EXPECT_EQ(settings.selectedSimulatorUDID(), kSimB);
    EXPECT_EQ(appListsFor, std::vector<std::string>{std::string("sim:") + kSimB});
}

TEST_F(OnboardingTest, PickingSelectASimulatorClearsTheChoiceAndTheNextRefreshDefaultsAgain) {
    simulators = std::vector<Devices::BootedSimulator>{{kSimA, "iPhone 15", "iOS.17.5"}};
    settings.setTestingMode(TestingMode::android);
    model().refreshDevices();
    settle();
    model().pickSimulator("");
    settle();
    EXPECT_EQ(settings.selectedSimulatorUDID(), "");
    EXPECT_EQ(settings.testingMode(), TestingMode::simulatorOnly);
    EXPECT_TRUE(model().fields().installedApps.empty());
    EXPECT_FALSE(model().showsAppCard());
    model().refreshDevices();
    settle();
    EXPECT_EQ(settings.selectedSimulatorUDID(), kSimA);
}

TEST_F(OnboardingTest, AnEmulatorClickSelectsItAndListsItsPackages) {
    adb = true;
    emulators = std::vector<Devices::AndroidEmulator>{{"emulator-5554", "Pixel_7"}, {"emulator-5556", "Pixel_8"}};
    model().refreshDevices();
    settle();
    EXPECT_EQ(settings.androidEmulatorSerial(), "emulator-5554");
    EXPECT_EQ(settings.testingMode(), TestingMode::simulatorOnly);  // the default does not switch the mode
    model().pickEmulator("emulator-5556");
    settle();
    EXPECT_EQ(settings.testingMode(), TestingMode::android);
    EXPECT_EQ(appListsFor.back(), "adb:emulator-5556");
    model().setAppSetting("com.example.android");
    EXPECT_EQ(settings.androidPackageName(), "com.example.android");
    EXPECT_EQ(settings.bundleIdentifier(), "");
    // In android mode a refresh lists the selected emulator's packages, not a simulator's.
    simulators = std::vector<Devices::BootedSimulator>{{kSimA, "iPhone 15", "iOS.17.5"}};
    model().refreshDevices();
    settle();
    EXPECT_EQ(appListsFor.back(), "adb:emulator-5556");
}

TEST_F(OnboardingTest, GooglePlayMarksFollowTheNewestRefreshOnly) {
    adb = true;
    emulators = std::vector<Devices::AndroidEmulator>{{"emulator-5554", "Pixel_7"}};
    model().refreshDevices();
    worker.runPending();
    executor.runPending();  // the first marks job is queued
    model().refreshDevices();
    worker.runNewest();  // the second listing
    executor.runPending();
    ASSERT_EQ(worker.jobs.size(), 2u);
    googlePlay = {{"emulator-5554", false}};
    worker.runNewest();  // the second marks job finishes first
    executor.runPending();
    googlePlay = {{"emulator-5554", true}};
    worker.runNewest();  // the first one finishes last: dropped
    executor.runPending();
    EXPECT_FALSE(model().showsGooglePlayBox());
    EXPECT_EQ(model().fields().googlePlayWarnings, (std::map<std::string, bool>{{"emulator-5554", false}}));
}

TEST_F(OnboardingTest, TheGooglePlayBoxShowsOnlyForTheSelectedMarkedEmulator) {
    adb = true;
    emulators = std::vector<Devices::AndroidEmulator>{{"emulator-5554", "Pixel_7"}, {"emulator-5556", "Play"}};
    googlePlay = {{"emulator-5556", true}};
    model().refreshDevices();
    settle();
    EXPECT_FALSE(model().showsGooglePlayBox());
    model().pickEmulator("emulator-5556");
    EXPECT_TRUE(model().showsGooglePlayBox());
}

TEST_F(OnboardingTest, AnOlderDeviceListingIsDropped) {
    simulators = std::vector<Devices::BootedSimulator>{{kSimA, "old", "iOS.17.5"}};
    model().refreshDevices();
    simulators = std::vector<Devices::BootedSimulator>{{kSimB, "new", "iOS.17.5"}};
    model().refreshDevices();
    worker.runPending(true);  // newest first: the old answer lands last
    settle();
    ASSERT_EQ(model().fields().bootedSimulators.size(), 1u);
    EXPECT_EQ(model().fields().bootedSimulators[0].name, "new");
}

TEST_F(OnboardingTest, WithoutAdbTheAndroidCardAndEmulatorsStayAsTheyWere) {
    model().refreshDevices();
    settle();
    EXPECT_FALSE(model().showsAndroidCard());
    adb = true;
    emulators = std::vector<Devices::AndroidEmulator>{{"emulator-5554", "Pixel_7"}};
    model().refreshDevices();
    settle();
    adb = false;
    model().refreshDevices();
    settle();
    EXPECT_EQ(model().fields().androidEmulators.size(), 1u);
    EXPECT_TRUE(model().showsAndroidCard());
}

TEST_F(OnboardingTest, BootingWaitsThenRefreshes) {
    model().bootSimulator();
    EXPECT_TRUE(model().fields().isBootingSimulator);
    simulators = std::vector<Devices::BootedSimulator>{{kSimA, "iPhone 15", "iOS.17.5"}};
    settle();
    EXPECT_TRUE(model().fields().isBootingSimulator);  // the settle wait is still running
    settleWithTimers();
    EXPECT_EQ(boots, 1);
    EXPECT_FALSE(model().fields().isBootingSimulator);
    EXPECT_EQ(settings.selectedSimulatorUDID(), kSimA);
}

TEST_F(OnboardingTest, ResultsForAClosedViewAreDropped) {
    simulators = std::vector<Devices::BootedSimulator>{{kSimA, "iPhone 15", "iOS.17.5"}};
    model().refreshDevices();
    model().bootSimulator();
    model_.reset();
    settleWithTimers();  // would crash or write settings if an answer reached the gone model
    EXPECT_EQ(settings.selectedSimulatorUDID(), "");
}

// ---- the Android CLI card ----

TEST_F(OnboardingTest, TheCardShowsOneOfFourForms) {
    adb = true;
    model().refreshDevices();
    settle();
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::install);
    statusTexts = {"1/3 Downloading Android CLI (darwin_amd64)...", "Ready"};
    model().installAndroidCLI();
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::installing);
    EXPECT_EQ(model().fields().androidCLIStatus, std::optional<std::string>(kStartingInstall));
    settle();
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::ready);
    EXPECT_FALSE(model().fields().androidCLIStatus);

    model_.reset();
    cliResult = {CLIKind::urlUnreachable, ""};
    model().installAndroidCLI();
    settle();
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::failed);
    EXPECT_EQ(model().fields().androidCLIStatus, cliResult.userMessage());
}

TEST_F(OnboardingTest, ProgressTextsKeepTheirOrderAndNoneLandsAfterTheOutcome) {
    statusTexts = {"1/3 Downloading Android CLI (darwin_amd64)...", "2/3 Running android init..."};
    cliResult = {CLIKind::failed, "boom"};
    std::vector<std::optional<std::string>> seen;
    model().changed.connect([&](OnboardingField field) {
        if (field == OnboardingField::androidCLIStatus) seen.push_back(model().fields().androidCLIStatus);
    });
    model().installAndroidCLI();
    worker.runPending();
    executor.runPending();
    EXPECT_EQ(model().fields().androidCLIStatus, std::optional<std::string>("Install failed: boom"));
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{
                        kStartingInstall, "1/3 Downloading Android CLI (darwin_amd64)...",
                        "2/3 Running android init...", "Install failed: boom"}));
}

TEST_F(OnboardingTest, AStatusTextArrivingAfterTheOutcomeIsDropped) {
    std::function<void(const std::string&)> keptStatus;
    auto s = services();
    s.installAndroidCLI = [&](const Devices::Consent&, const std::function<void(const std::string&)>& onStatus) {
        keptStatus = onStatus;
        return CLIResult{CLIKind::failed, "boom"};
    };
    model_ = std::make_unique<OnboardingModel>(s);
    model().installAndroidCLI();
    settle();
    keptStatus("3/3 Installing Android skills...");  // a straggler from the installer's thread
    settle();
    EXPECT_EQ(model().fields().androidCLIStatus, std::optional<std::string>("Install failed: boom"));
}

TEST_F(OnboardingTest, AutoInstallRunsOncePerInstanceAndOnlyWithAdb) {
    model().refreshDevices();
    settleWithTimers();
    EXPECT_FALSE(model().fields().didAutoTryAndroidCLI);
    EXPECT_EQ(cliInstalls, 0);
    adb = true;
    cliResult = {CLIKind::failed, "boom"};
    model().refreshDevices();
    settle();
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::install);  // 0.1 s later
    executor.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(model().fields().didAutoTryAndroidCLI);
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::installing);
    settleWithTimers();
    model().refreshDevices();
    settleWithTimers();
    EXPECT_EQ(cliInstalls, 1);  // a failure is not retried automatically
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::failed);
}

TEST_F(OnboardingTest, ACLIAlreadyPresentShowsReadyAndInstallsNothing) {
    adb = true;
    androidCLI = "/home/u/.varnel/bin/android";
    model().refreshDevices();
    settleWithTimers();
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::ready);
    EXPECT_EQ(cliInstalls, 0);
}

TEST_F(OnboardingTest, DeclinedConsentKeepsTheInstallRowAndAButtonAsksAgain) {
    adb = true;
    consentAnswer = false;
    EXPECT_EQ(model().androidCLIInstallHint(), kAutoInstallingHint);
    model().refreshDevices();
    settleWithTimers();
    EXPECT_EQ(consentRequests.size(), 1u);
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::install);
    // Mended: the row no longer promises the automatic install that was just declined.
    EXPECT_EQ(model().androidCLIInstallHint(), kDeclinedInstallHint);
    model().refreshDevices();
    settleWithTimers();
    EXPECT_EQ(consentRequests.size(), 1u);  // asked once per instance without a press
    consentAnswer = true;
    model().installAndroidCLI();  // "Install now"
    settle();
    EXPECT_EQ(consentRequests.size(), 2u);
    EXPECT_EQ(model().androidCLICardForm(), AndroidCLICardForm::ready);
}

TEST_F(OnboardingTest, WithoutAnInstallerHostNothingIsOfferedOrCopied) {
    installerHost = "";
    adb = true;
    model().refreshDevices();
    settleWithTimers();
    model().installAndroidCLI();
    settle();
    model().copyAndroidCLIInstallCommand();
    EXPECT_EQ(cliInstalls, 0);
    EXPECT_FALSE(model().fields().didAutoTryAndroidCLI);
    EXPECT_FALSE(model().canInstallAndroidCLI());
    EXPECT_FALSE(model().installerUnavailableReason().empty());
    EXPECT_EQ(model().androidCLIInstallHint(), model().installerUnavailableReason());
    EXPECT_TRUE(clipboard->texts.empty());
}

TEST_F(OnboardingTest, TheCopiedCommandDownloadsForThisMachineThenRunsTheFile) {
    model().copyAndroidCLIInstallCommand();
    ASSERT_EQ(clipboard->texts.size(), 1u);
    const std::string& command = clipboard->texts[0];
    EXPECT_EQ(command,
              "f=\"$(mktemp)\" && curl -fsSL -o \"$f\" -- "
              "'https://dl.example.com/android/cli/latest/darwin_amd64/install.sh' && bash \"$f\"");
    EXPECT_EQ(command.find('|'), std::string::npos);
    EXPECT_EQ(command.find("sudo"), std::string::npos);
}

TEST_F(OnboardingTest, ASecondInstallRequestWhileOneRunsIsIgnored) {
    model().installAndroidCLI();
    model().installAndroidCLI();
    settle();
    EXPECT_EQ(cliInstalls, 1);
}

}  // namespace
}  // namespace varnel::onboarding_testing
