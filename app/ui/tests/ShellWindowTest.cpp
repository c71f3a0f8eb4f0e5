// The application's window on the core's fakes, on a virtual display with OpenGL: the menu
// follows the run, the start-up runs once after "Finish", and the onboarding, the canvas,
// the confirmation and both update alerts look as their references.
// SHELL_UPDATE_REFERENCES=1 writes the screenshots over the references instead.
#include "ScreenshotCompare.h"
#include "VarnelApp.h"

#include "core/agent/FakeRunner.h"
#include "core/state/SetupChecker.h"

#include "testing/TemporaryDirectory.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <cstdlib>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QGuiApplication& application()
{
    static int argc = 1;
    static char name[] = "shell_ui_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* instance = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        return new QGuiApplication(argc, argv);
    }();
    return *instance;
}

class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        ::setenv("HOME", home_.path().c_str(), 1);
        ::setenv("TESSIK_TMP_DIR", home_.path().c_str(), 1);
    }

    void TearDown() override
    {
        for (auto& runner : runners_->runners) runner->release();
        app_.reset();
    }

    // The application on fakes; the onboarding done or not.
    void start(bool onboarded)
    {
        auto defaults = std::make_unique<MemoryDefaultsStore>();
        defaults->set("hasCompletedOnboarding", onboarded);
        // Any executable stands in for the Claude tool: the fake runners never start it.
        defaults->set("claudeCLIPath", std::string("/bin/true"));
        defaults_ = defaults.get();
        VarnelApp::Environment environment;
        environment.defaults = std::move(defaults);
        environment.secrets = std::make_unique<MemorySecretStore>();
        auto runners = std::make_unique<FakeRunnerFactory>();
        runners->runScript.holdUntilReleased = true;
        runners_ = runners.get();
        environment.runners = std::move(runners);
        environment.setupChecker = std::make_unique<FixedSetupChecker>();
        environment.soundPlayer = std::make_unique<RecordingSoundPlayer>();
        environment.analyticsClient = std::make_unique<RecordingAnalyticsClient>();
        environment.preCheck = [this] {
            ++preChecks_;
            return std::optional<ServerService::PreCheckResponse>();
        };
        environment.healRegistration = [this] {
            ++heals_;
            return MCPService::HealOutcome{};
        };
        environment.installSkill = [] { return false; };
        environment.startServer = false;
        environment.registerScheme = false;
        environment.instanceSocket = home_.path() / "varnel.sock";
        environment.executablePath = "/opt/varnel/Varnel";
        app_ = std::make_unique<VarnelApp>(std::move(environment));
        ASSERT_TRUE(app_->showWindow());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app_->window(), 20000));
        app_->window()->requestActivate();
        // Without a window manager the window may never report itself active; keys reach it anyway.
        [[maybe_unused]] bool active = QTest::qWaitForWindowActive(app_->window(), 2000);
    }

    QObject* find(const char* name) const { return app_->window()->findChild<QObject*>(QString::fromLatin1(name)); }
    bool enabled(const char* action) const
    {
        QObject* object = find(action);
        return object && object->property("enabled").toBool();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(app_->window(), static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents();
    }
    // Lets effects, loaders and queued work settle, then grabs the window.
    QImage settledShot()
    {
        QTest::qWait(400);
        return app_->window()->grabWindow();
    }
    void expectShot(const std::string& name)
    {
        varnel::testing::expectMatchesReference(settledShot(), fs::path(SHELL_REFERENCE_DIR) / (name + ".png"),
            "SHELL_UPDATE_REFERENCES", "shell-" + name);
    }

    tessik::testing::TemporaryDirectory home_{"varnel-shell-ui"};
    MemoryDefaultsStore* defaults_ = nullptr;
    FakeRunnerFactory* runners_ = nullptr;
    int preChecks_ = 0;
    int heals_ = 0;
    std::unique_ptr<VarnelApp> app_;
};

TEST_F(ShellWindowTest, TheTestMenuFollowsTheRunAndItsShortcutsCheckAgain)
{
    start(true);
    auto& state = app_->appState();
    state.setTestPlan("TC1: Sign in");
    ASSERT_NE(find("runTest"), nullptr);
    EXPECT_TRUE(enabled("newTest"));
    EXPECT_TRUE(enabled("runTest"));
    EXPECT_FALSE(enabled("stopTest"));
    // The canvas's items wait for the canvas to take them over.
    for (const char* action : {"saveTestCase", "exportHTML", "testLibrary", "lessons", "history", "recordFlow"}) {
        SCOPED_TRACE(action);
        EXPECT_FALSE(enabled(action));
    }
    EXPECT_TRUE(enabled("checkForUpdates"));

    press(Qt::Key_Period);
    EXPECT_FALSE(state.isRunning());
    EXPECT_TRUE(state.feedItems().empty());

    press(Qt::Key_R);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.isRunning(); }, 5000));
    EXPECT_FALSE(enabled("runTest"));
    EXPECT_TRUE(enabled("stopTest"));
    EXPECT_FALSE(enabled("newTest"));

    // During the run: Ctrl+R starts nothing more, Ctrl+T leaves the plan and the feed.
    auto feed = state.feedItems().size();
    press(Qt::Key_R);
    press(Qt::Key_T);
    EXPECT_EQ(runners_->made.size(), 1u);
    EXPECT_EQ(state.testPlan(), "TC1: Sign in");
    EXPECT_EQ(state.feedItems().size(), feed);

    press(Qt::Key_Period);
    EXPECT_FALSE(state.isRunning());
    EXPECT_TRUE(enabled("runTest"));
    EXPECT_FALSE(enabled("stopTest"));
    EXPECT_TRUE(enabled("newTest"));

    press(Qt::Key_T);
    EXPECT_EQ(state.testPlan(), "");
    EXPECT_TRUE(state.feedItems().empty());

    // A view that takes a named action over enables its item, and its shortcut reaches it.
    int opened = 0;
    app_->shell().commands().connectAction(NamedAction::testLibrary, [&] { ++opened; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(enabled("testLibrary"));
    press(Qt::Key_K);
    EXPECT_EQ(opened, 1);
}

TEST_F(ShellWindowTest, TheStartUpRunsOnceWhenFinishShowsTheCanvas)
{
    start(false);
    QTest::qWait(300);
    EXPECT_FALSE(app_->shell().hasStarted());
    EXPECT_EQ(preChecks_, 0);
    EXPECT_EQ(heals_, 0);
    EXPECT_FALSE(app_->shell().inbox().isWatching());
    // Links while the onboarding is shown wait for the canvas.
    app_->handleURL("varnel://run?prompt=From%20a%20link");
    EXPECT_EQ(app_->appState().testPlan(), "");

    auto* finish = qobject_cast<QQuickItem*>(find("finishOnboarding"));
    ASSERT_NE(finish, nullptr);
    QPointF centre = finish->mapToScene(QPointF(finish->width() / 2, finish->height() / 2));
    QTest::mouseClick(app_->window(), Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->settings().hasCompletedOnboarding(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preChecks_ == 1 && heals_ == 1; }, 5000));
    EXPECT_TRUE(app_->shell().hasStarted());
    EXPECT_TRUE(app_->shell().inbox().isWatching());
    EXPECT_EQ(app_->appState().testPlan(), "From a link");
    EXPECT_GE(app_->window()->minimumWidth(), 900);

    // The canvas shown again: nothing runs a second time.
    app_->settings().setHasCompletedOnboarding(false);
    QTest::qWait(100);
    app_->settings().setHasCompletedOnboarding(true);
    QTest::qWait(300);
    EXPECT_EQ(preChecks_, 1);
    EXPECT_EQ(heals_, 1);
}

TEST_F(ShellWindowTest, TheOnboardingAndTheCanvasLookAsTheirReferences)
{
    start(false);
    expectShot("onboarding");
    app_->settings().setHasCompletedOnboarding(true);
    app_->appState().setTestPlan("Sign in with the test account\nAdd two items to the cart\nCheck the total");
    expectShot("canvas");
}

TEST_F(ShellWindowTest, TheConfirmationShowsPlanSourceAndMode)
{
    start(true);
    QTest::qWait(200);
    app_->handleURL("varnel://run?prompt=Open%20the%20shop%0ABuy%20the%20red%20shoes&autorun=1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->shell().handover().confirmation().has_value(); }, 5000));
    expectShot("confirmation");

    // Return runs it.
    press(Qt::Key_Return, Qt::NoModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->appState().isRunning(); }, 5000));
    EXPECT_FALSE(app_->shell().handover().confirmation());
}

TEST_F(ShellWindowTest, BothUpdateAlertsLookAsTheirReferences)
{
    start(true);
    QTest::qWait(200);
    ServerService::VersionCheck required{"1.6", "1.5", "", true, true};
    app_->alerts().present(*UpdateCheck::alertFor(required, "1.4.2"), [](std::size_t) {});
    expectShot("update-required");
    app_->alerts().respond(0);

    ServerService::VersionCheck offered{"1.10", "1.0", "Faster runs and a new report.", false, true};
    app_->alerts().present(*UpdateCheck::alertFor(offered, "1.2.9"), [](std::size_t) {});
    expectShot("update-available");
}

}  // namespace
}  // namespace varnel
