// The first-run onboarding in the application's window, on scripted machine pieces and a
// virtual display: Continue dimmed until there is an agent or a key, the page dots, Back
// and Start Testing, the elided CLI path, the emulator click, and each form of both pages
// against its reference. TESSIK_UPDATE_REFERENCES=1 writes the screenshots over the references.
#include "AppWindowFixture.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace varnel {
namespace {

using InstallState = ClaudeInstaller::InstallState;
using CLIResult = Devices::AndroidCLIInstallResult;

constexpr char kSimA[] = "A1B2C3D4-0000-4000-8000-00000000000A";
constexpr char kSimB[] = "A1B2C3D4-0000-4000-8000-00000000000B";

class OnboardingWindowTest : public testing::AppWindowTest {
protected:
    OnboardingModel& model() { return *app_->onboarding(); }
    QQuickItem* item(const char* name) const { return qobject_cast<QQuickItem*>(find(name)); }
    bool shown(const char* name) const
    {
        auto* found = item(name);
        return found && found->isVisible();
    }
    qreal dotSize(const char* dot) const
    {
        auto* found = item(dot);
        auto* circle = found ? found->findChild<QQuickItem*>(QStringLiteral("dotCircle")) : nullptr;
        return circle ? circle->width() : -1;
    }
    // The first page once its detections are in.
    void startOnFirstPage()
    {
        start(false);
        ASSERT_NE(app_->onboarding(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model().fields().backgroundSetupDone; }, 5000));
        QTest::qWait(300);
    }
    // The device page with its first listing in.
    void startOnDevicePage()
    {
        onboarding_.claude = "/usr/local/bin/claude";
        startOnFirstPage();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model().canContinue(); }, 5000));
        ASSERT_TRUE(click("continueButton"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return model().fields().step == 1; }, 5000));
        QTest::qWait(600);  // the listing, the apps, the Google Play marks, the automatic install
    }
    // Opens a folded section as a user does: a click on its header, then the pointer off it.
    void unfold(const std::string& section)
    {
        ASSERT_TRUE(click((section + "Header").c_str()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return find(section.c_str())->property("expanded").toBool(); }, 2000));
        restPointer();
    }
    void typeInto(const char* field, const QString& text)
    {
        ASSERT_TRUE(click(field));
        for (QChar c : text) QTest::keyClick(app_->window(), c.toLatin1());
        QCoreApplication::processEvents();
    }
};

TEST_F(OnboardingWindowTest, ContinueIsDimmedUntilAPrefixedKeyAndTheDotsBackAndStartTestingFollowThePage)
{
    startOnFirstPage();
    auto* continueButton = item("continueButton");
    ASSERT_NE(continueButton, nullptr);
    EXPECT_FALSE(continueButton->isEnabled());
    EXPECT_DOUBLE_EQ(continueButton->opacity(), 0.4);
    EXPECT_FALSE(shown("backButton"));
    EXPECT_FALSE(shown("startTestingButton"));
    EXPECT_EQ(dotSize("dot0"), 8);
    EXPECT_EQ(dotSize("dot1"), 6);

    // A key without the prefix is kept but opens nothing; with it, Continue lights up.
    typeInto("apiKeyField", QStringLiteral("ant-123"));
    EXPECT_EQ(app_->settings().anthropicAPIKey(), "ant-123");
    EXPECT_FALSE(continueButton->isEnabled());
    EXPECT_FALSE(shown("installerOption"));
    EXPECT_FALSE(shown("apiKeyValidMark"));
    for (int i = 0; i < 7; ++i) QTest::keyClick(app_->window(), Qt::Key_Backspace);
    typeInto("apiKeyField", QStringLiteral("sk-ant-api03-abc"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return continueButton->isEnabled(); }, 2000));
    EXPECT_DOUBLE_EQ(continueButton->opacity(), 1.0);
    EXPECT_TRUE(shown("apiKeyValidMark"));
    // Submitting the key field does nothing (Return there used to turn the page).
    QTest::keyClick(app_->window(), Qt::Key_Return);
    QTest::qWait(300);
    EXPECT_EQ(model().fields().step, 0);

    ASSERT_TRUE(click("continueButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("startTestingButton"); }, 2000));
    EXPECT_TRUE(shown("backButton"));
    EXPECT_FALSE(shown("continueButton"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dotSize("dot1") == 8 && dotSize("dot0") == 6; }, 2000));

    ASSERT_TRUE(click("backButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().fields().step == 0; }, 2000));
    EXPECT_FALSE(shown("backButton"));
    // Return is the green button: Continue, then Start Testing.
    QTest::keyClick(app_->window(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().fields().step == 1; }, 2000));
    QTest::keyClick(app_->window(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->settings().hasCompletedOnboarding(); }, 2000));
    EXPECT_EQ(app_->settings().selectedAIProvider(), AIProvider::anthropicAPI);
    EXPECT_EQ(app_->settings().selectedToolName(), "Anthropic API");
}

TEST_F(OnboardingWindowTest, AVeryLongCLIPathStaysOnOneLineShortenedInTheMiddle)
{
    onboarding_.claude = "/Users/someone/" + std::string(40, 'x') + "/node_modules/.bin/" + std::string(40, 'y') + "/claude";
    startOnFirstPage();
    auto* path = item("claudePath");
    ASSERT_NE(path, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return path->isVisible(); }, 2000));
    EXPECT_TRUE(path->property("truncated").toBool());
    EXPECT_EQ(path->property("lineCount").toInt(), 1);
    EXPECT_EQ(path->property("elide").toInt(), static_cast<int>(Qt::ElideMiddle));
}

TEST_F(OnboardingWindowTest, AnEmulatorClickSelectsItInAndroidModeAndTheAppFieldFillsThePackage)
{
    onboarding_.adb = true;
    onboarding_.emulators = {{"emulator-5554", "Pixel_8_API_35"}, {"emulator-5556", "Pixel_Tablet_API_34"}};
    startOnDevicePage();
    auto& settings = app_->settings();
    EXPECT_EQ(settings.androidEmulatorSerial(), "emulator-5554");  // the default
    EXPECT_EQ(settings.testingMode(), TestingMode::simulatorOnly);
    ASSERT_TRUE(click("emulator_emulator-5556"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.testingMode() == TestingMode::android; }, 2000));
    EXPECT_EQ(settings.androidEmulatorSerial(), "emulator-5556");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("appField"); }, 2000));
    typeInto("appField", QStringLiteral("com.example.shop"));
    EXPECT_EQ(settings.androidPackageName(), "com.example.shop");
    EXPECT_EQ(settings.bundleIdentifier(), "");
    // Return while typing the package does not end the onboarding (it used to).
    QTest::keyClick(app_->window(), Qt::Key_Return);
    QTest::qWait(300);
    EXPECT_FALSE(settings.hasCompletedOnboarding());
}

// ---- the first page against its references ----

TEST_F(OnboardingWindowTest, FirstPageWithNothingFound)
{
    startOnFirstPage();
    expectShot("onboarding-nothing-found");
}

TEST_F(OnboardingWindowTest, FirstPageWithClaudeCodeFound)
{
    onboarding_.claude = "/home/tester/.local/bin/claude";
    startOnFirstPage();
    expectShot("onboarding-claude-found");
}

TEST_F(OnboardingWindowTest, FirstPageWithCursorDetected)
{
    onboarding_.tools = {{"claude_code", "Claude Code", "terminal", "~/.claude.json"},
                         {"cursor", "Cursor", "cursorarrow.rays", "~/.cursor/mcp.json", true, true, true}};
    startOnFirstPage();
    unfold("apiKeyOption");
    expectShot("onboarding-cursor-detected");
}

TEST_F(OnboardingWindowTest, FirstPageWithAValidKey)
{
    startOnFirstPage();
    typeInto("apiKeyField", QStringLiteral("sk-ant-api03-abcdefgh"));
    expectShot("onboarding-valid-key");
}

TEST_F(OnboardingWindowTest, FirstPageWhileInstallingClaudeCode)
{
    onboarding_.claudeStates = {InstallState{InstallState::Kind::checking, ""}};
    onboarding_.holdClaudeInstall = true;
    startOnFirstPage();
    unfold("installerOption");
    ASSERT_TRUE(QTest::qWaitFor([&] { return click("installClaudeButton"); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("installProgress"); }, 2000));
    expectShot("onboarding-installing");
}

TEST_F(OnboardingWindowTest, FirstPageAfterAFailedInstall)
{
    onboarding_.claudeStates = {InstallState{InstallState::Kind::checking, ""},
                                InstallState::failed(ClaudeInstaller::kNoNodeMessage)};
    startOnFirstPage();
    unfold("installerOption");
    ASSERT_TRUE(QTest::qWaitFor([&] { return click("installClaudeButton"); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("installFailure") && shown("installClaudeButton"); }, 5000));
    expectShot("onboarding-install-failed");
}

TEST_F(OnboardingWindowTest, AClaudeInstallWithAPathSwitchesTheCard)
{
    onboarding_.claudeStates = {InstallState{InstallState::Kind::checking, ""}};
    onboarding_.claudeInstallPath = "/home/tester/.npm-global/bin/claude";
    startOnFirstPage();
    unfold("installerOption");
    ASSERT_TRUE(QTest::qWaitFor([&] { return click("installClaudeButton"); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("claudeReadyCard"); }, 5000));
    EXPECT_FALSE(shown("installerOption"));
    EXPECT_TRUE(shown("apiKeyOption"));
    EXPECT_EQ(app_->settings().claudeCLIPath(), "/home/tester/.npm-global/bin/claude");
    EXPECT_TRUE(enabled("continueButton"));
}

// ---- the device page against its references ----

TEST_F(OnboardingWindowTest, DevicePageWithoutASimulatorAndXcode)
{
    startOnDevicePage();
    EXPECT_TRUE(shown("bootSimulatorButton"));
    expectShot("onboarding-device-no-simulator");
}

TEST_F(OnboardingWindowTest, DevicePageWithoutXcode)
{
    onboarding_.xcode = false;
    startOnDevicePage();
    EXPECT_FALSE(shown("bootSimulatorButton"));
    EXPECT_FALSE(shown("androidCard"));
    expectShot("onboarding-device-no-xcode");
}

TEST_F(OnboardingWindowTest, DevicePagePickersWithApps)
{
    onboarding_.simulators = {{kSimA, "iPhone 15 Pro", "iOS 17.5"}, {kSimB, "iPad Air", "iOS 17.5"}};
    onboarding_.apps = {{"com.example.SampleShop", "SampleShop"}, {"com.apple.mobilesafari", "Safari"}};
    startOnDevicePage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("appPicker"); }, 2000));
    EXPECT_EQ(app_->settings().selectedSimulatorUDID(), kSimA);
    EXPECT_EQ(find("appCount")->property("text").toString(), QStringLiteral("2 app(s) found"));
    expectShot("onboarding-device-pickers");
}

TEST_F(OnboardingWindowTest, DevicePageEmulatorsWithTheGooglePlayBoxAndTheCLIReady)
{
    onboarding_.adb = true;
    onboarding_.androidCLI = true;
    onboarding_.emulators = {{"emulator-5554", "Pixel_8_API_35"}, {"emulator-5556", "Pixel_Tablet_API_34"}};
    onboarding_.googlePlay = {{"emulator-5554", true}};
    startOnDevicePage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("googlePlayBox"); }, 2000));
    EXPECT_TRUE(shown("androidCLIReady"));
    expectShot("onboarding-device-emulators");
    // The box belongs to the selected emulator only.
    ASSERT_TRUE(click("emulator_emulator-5556"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown("googlePlayBox"); }, 2000));
}

TEST_F(OnboardingWindowTest, AndroidCLICardWithoutAnInstallerAddressSaysWhyAndOffersNothing)
{
    onboarding_.adb = true;
    startOnDevicePage();
    ASSERT_TRUE(shown("androidCLIInstall"));
    EXPECT_FALSE(enabled("installNowButton"));
    EXPECT_FALSE(model().fields().didAutoTryAndroidCLI);
    expectShot("onboarding-cli-no-installer");
}

TEST_F(OnboardingWindowTest, AndroidCLICardWhileInstalling)
{
    onboarding_.adb = true;
    onboarding_.installerHost = "https://dl.example.com";
    onboarding_.cliStatus = {"Downloading installer..."};
    onboarding_.holdAndroidCLIInstall = true;
    startOnDevicePage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("androidCLIProgress"); }, 2000));
    expectShot("onboarding-cli-installing");
}

TEST_F(OnboardingWindowTest, AndroidCLICardAfterAFailureOffersRetryAndTheCommand)
{
    onboarding_.adb = true;
    onboarding_.installerHost = "https://dl.example.com";
    startOnDevicePage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("androidCLIFailed"); }, 2000));
    expectShot("onboarding-cli-failed");
    ASSERT_TRUE(click("copyInstallCommandButton"));
    ASSERT_EQ(onboarding_.clipboard->texts.size(), 1u);
    EXPECT_NE(onboarding_.clipboard->texts[0].find("https://dl.example.com/android/cli/latest/"), std::string::npos);
    // Retry installs again; this time it works.
    onboarding_.set(&testing::OnboardingScript::cliResult, CLIResult{CLIResult::Kind::installed, "/home/u/.varnel/bin/android"});
    ASSERT_TRUE(click("retryButton"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("androidCLIReady"); }, 5000));
}

TEST_F(OnboardingWindowTest, AndroidCLICardDeclinedKeepsTheInstallRowAndInstallNowAsksAgain)
{
    onboarding_.adb = true;
    onboarding_.installerHost = "https://dl.example.com";
    onboarding_.consent = false;
    startOnDevicePage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().fields().didAutoTryAndroidCLI && shown("androidCLIInstall"); }, 3000));
    EXPECT_EQ(onboarding_.read(&testing::OnboardingScript::consentsAsked), 1);
    EXPECT_TRUE(enabled("installNowButton"));
    expectShot("onboarding-cli-install");

    onboarding_.set(&testing::OnboardingScript::consent, true);
    onboarding_.set(&testing::OnboardingScript::cliResult, CLIResult{CLIResult::Kind::installed, "/home/u/.varnel/bin/android"});
    ASSERT_TRUE(click("installNowButton"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("androidCLIReady"); }, 5000));
    EXPECT_EQ(onboarding_.read(&testing::OnboardingScript::consentsAsked), 2);
}

// Mended: after the user said no to the download, the card still promised "Auto-installing".
// Declined in the window's own dialog by a click, the install row says so instead.
TEST_F(OnboardingWindowTest, AndroidCLIDeclinedInTheDialogNoLongerPromisesAnAutomaticInstall)
{
    onboarding_.adb = true;
    onboarding_.installerHost = "https://dl.example.com";
    onboarding_.consentInWindow = true;
    startOnDevicePage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->alerts().visible(); }, 3000));
    EXPECT_EQ(app_->alerts().title(), "Download the Android CLI installer?");
    auto* dontAllow = item("alertButton0");
    ASSERT_NE(dontAllow, nullptr);
    EXPECT_EQ(dontAllow->property("text").toString(), "Don't Allow");
    ASSERT_TRUE(click("alertButton0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app_->alerts().visible() && shown("androidCLIInstall"); }, 3000));
    QStringList lines;
    QList<QQuickItem*> texts;
    collectItems(item("androidCLIInstall"), QStringLiteral("cardLine"), texts);
    for (auto* line : texts)
        if (line->isVisible()) lines << line->property("text").toString();
    EXPECT_TRUE(lines.contains(QString::fromUtf8(kDeclinedInstallHint))) << lines.join(" | ").toStdString();
    for (const auto& line : lines) EXPECT_FALSE(line.contains("Auto-installing")) << line.toStdString();
    EXPECT_TRUE(enabled("installNowButton"));
}

// Six emulators and a failed Android CLI install used to push the app card under the footer
// and off the window: the page scrolls, and the wheel brings the card wholly into view.
TEST_F(OnboardingWindowTest, TheDevicePageScrollsToItsAppCard)
{
    onboarding_.adb = true;
    onboarding_.installerHost = "https://dl.example.com";
    for (int i = 0; i < 6; ++i)
        onboarding_.emulators.push_back({"emulator-555" + std::to_string(2 * i + 4), "Pixel_API_3" + std::to_string(i)});
    startOnDevicePage();
    ASSERT_TRUE(click("emulator_emulator-5556"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("androidCLIFailed") && shown("appCard"); }, 3000));
    auto* page = item("devicePage");
    auto* card = item("appCard");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(card, nullptr);
    auto inView = [&] {
        QRectF shownArea = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
        return shownArea.contains(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())));
    };
    ASSERT_GT(page->property("contentHeight").toReal(), page->height());
    EXPECT_FALSE(inView());
    for (int turn = 0; turn < 40 && !inView(); ++turn)
        turnWheel(page);
    EXPECT_TRUE(inView());
}

}  // namespace
}  // namespace varnel
