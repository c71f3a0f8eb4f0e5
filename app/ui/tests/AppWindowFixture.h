#pragma once

// The application's window on the core's fakes, for the window tests: a temporary HOME, fake
// runners held until released, no TessikMCP, no desktop entry. Each case starts its own.

#include "OnboardingScript.h"
#include "ScreenshotCompare.h"
#include "VarnelApp.h"

#include "core/agent/FakeRunner.h"
#include "core/state/SetupChecker.h"

#include "varnel/testing/RecordingAnalyticsClient.h"
#include "varnel/testing/RecordingSeams.h"
#include "varnel/testing/RecordingSoundPlayer.h"

#include "testing/TemporaryDirectory.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QWheelEvent>
#include <QtQuickTest/quicktest.h>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace varnel::testing {

namespace fs = std::filesystem;

inline QGuiApplication& application()
{
    static int argc = 1;
    static char name[] = "shell_ui_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* instance = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        auto* created = new QGuiApplication(argc, argv);
        // A caret that stays lit: a shot does not depend on the blink's phase.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        return created;
    }();
    return *instance;
}

class AppWindowTest : public ::testing::Test {
protected:
    // The events of an input, and the notices it set off (those that follow one another
    // closely reach the views after the events waiting), handled.
    static void letViewsHear() { QTest::qWait(40); }
    void SetUp() override
    {
        application();
        ::setenv("HOME", home_.path().c_str(), 1);
        ::setenv("TESSIK_TMP_DIR", home_.path().c_str(), 1);
    }

    void TearDown() override
    {
        for (auto& runner : runners_->runners) runner->release();
        onboarding_.release();
        app_.reset();
    }

    // The application on fakes; the onboarding done or not.
    void start(bool onboarded, std::function<void(CanvasModel::Services&)> adjustCanvas = {},
               std::function<void(SettingsDrawerModel::Services&)> adjustSettingsDrawer = {})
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
        auto checker = std::make_unique<FixedSetupChecker>();
        checker_ = checker.get();
        environment.setupChecker = std::move(checker);
        environment.soundPlayer = std::make_unique<RecordingSoundPlayer>();
        environment.analyticsClient = std::make_unique<RecordingAnalyticsClient>();
        environment.urlOpener = browser_;
        environment.preCheck = [this] {
            ++preChecks_;
            return std::optional<ServerService::PreCheckResponse>();
        };
        environment.healRegistration = [this] {
            ++heals_;
            return MCPService::HealOutcome{};
        };
        environment.installSkill = [] { return false; };
        environment.fetchFlows = [this] { ++flowFetches_; };
        environment.startServer = false;
        environment.registerScheme = false;
        environment.instanceSocket = home_.path() / "varnel.sock";
        environment.executablePath = "/opt/varnel/Varnel";
        environment.adjustCanvas = adjustCanvas ? std::move(adjustCanvas) : quietCanvas();
        if (adjustEnvironment_) adjustEnvironment_(environment);
        environment.adjustOnboarding = [this](OnboardingModel::Services& services) { onboarding_.apply(services); };
        environment.submitFeedback = submitFeedback_;
        environment.adjustSettingsDrawer =
            adjustSettingsDrawer ? std::move(adjustSettingsDrawer) : quietSettingsDrawer();
        app_ = std::make_unique<VarnelApp>(std::move(environment));
        ASSERT_TRUE(app_->showWindow());
        stillAnimations();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app_->window(), 20000));
        // Past the onboarding, the canvas's start-up runs once the first frame is shown, and
        // raises the window: a user's first click comes after it.
        if (onboarded) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return app_->shell().hasStarted(); }, 20000));
        }
        app_->window()->requestActivate();
        // Without a window manager the window may never report itself active; keys reach it anyway.
        [[maybe_unused]] bool active = QTest::qWaitForWindowActive(app_->window(), 2000);
    }

    QObject* find(const char* name) const
    {
        if (auto* object = app_->window()->findChild<QObject*>(QString::fromLatin1(name)))
            return object;
        // A Repeater's items have no QObject parent in the tree: walk the visual one.
        return findItem(app_->window()->contentItem(), QString::fromLatin1(name));
    }
    static QQuickItem* findItem(QQuickItem* item, const QString& name)
    {
        if (!item)
            return nullptr;
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (auto* found = findItem(child, name))
                return found;
        return nullptr;
    }
    bool enabled(const char* action) const
    {
        QObject* object = find(action);
        return object && object->property("enabled").toBool();
    }
    // Clicks the middle of the named item; false when it is not there or not shown.
    bool click(const char* name)
    {
        auto* item = qobject_cast<QQuickItem*>(find(name));
        if (!item || !item->isVisible())
            return false;
        // Where the item is once laid out: a section just unfolded places its content at
        // the next polish, and a click before it lands where the header is.
        QQuickTest::qWaitForPolish(app_->window());
        QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(app_->window(), Qt::LeftButton, {}, centre.toPoint());
        letViewsHear();
        return true;
    }
    // Through the onboarding as a user with Claude Code found: Continue, then Start Testing.
    void finishOnboarding()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return enabled("continueButton"); }, 5000));
        ASSERT_TRUE(click("continueButton"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return click("startTestingButton"); }, 5000));
    }
    // The pointer to the window's bottom-left corner, where nothing is drawn hovered, after a
    // click a screenshot should not show.
    void restPointer()
    {
        QTest::mouseMove(app_->window(), QPoint(10, app_->window()->height() - 10));
        QTest::qWait(100);
    }
    // One notch of the mouse wheel over the middle of `over`, as a user scrolls.
    void turnWheel(QQuickItem const* over, bool down = true)
    {
        QPointF const at = over->mapToScene(QPointF(over->width() / 2, over->height() / 2));
        QWheelEvent wheel(at, app_->window()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, down ? -120 : 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(app_->window(), &wheel);
        QTest::qWait(50);
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(app_->window(), static_cast<Qt::Key>(key), modifiers);
        letViewsHear();
    }
    static void collectItems(QQuickItem* item, const QString& name, QList<QQuickItem*>& found)
    {
        if (!item)
            return;
        if (item->objectName() == name)
            found.append(item);
        for (QQuickItem* child : item->childItems())
            collectItems(child, name, found);
    }
    // Every animation at its end at once, before the first frame, as in the galleries: a
    // spinner's turn or a fade caught half way would make a shot depend on the machine.
    void stillAnimations()
    {
        QQmlComponent still(qmlEngine(app_->window()));
        still.setData("import QtQml\nimport Varnel.DS\nQtObject { Component.onCompleted: DS.animationScale = 0 }",
                      QUrl(QStringLiteral("qrc:/still.qml")));
        std::unique_ptr<QObject> done(still.create());
        ASSERT_NE(done, nullptr) << still.errorString().toStdString();
    }
    // Lets effects, loaders and queued work settle, then grabs the window once two grabs a
    // moment apart agree (a busy machine lays out late). The phone's glow breathes on its
    // own clock, so it is held at rest first.
    QImage settledShot()
    {
        QTest::qWait(400);
        holdGlowsAtRest();
        QTest::qWait(50);
        QImage shot = app_->window()->grabWindow();
        for (int look = 0; look < 30; ++look) {
            QTest::qWait(100);
            QImage again = app_->window()->grabWindow();
            if (again == shot) break;
            shot = again;
        }
        blankClocks(shot);
        return shot;
    }
    // The feed's times, the run's timer and the recorder's clock follow the wall clock, which
    // the program takes from no other source (and the top bar's test needs the timer to have
    // counted to show it after the run): they cannot be frozen, so a shot blanks them.
    void blankClocks(QImage& shot) const
    {
        QList<QQuickItem*> times;
        for (auto const* name : {"feedTime", "timer", "recorderClock"})
            collectItems(app_->window()->contentItem(), QString::fromLatin1(name), times);
        std::vector<QRect> shown;
        for (auto* time : times) {
            if (!time->isVisible()) continue;
            QRect area = pixelsOf(time, shot);
            for (auto* above = time->parentItem(); above; above = above->parentItem())
                if (above->clip()) area &= pixelsOf(above, shot);
            shown.push_back(area);
        }
        qreal const ratio = shot.devicePixelRatio();
        shot.setDevicePixelRatio(1);  // the areas are in the shot's own pixels
        {
            QPainter painter(&shot);
            for (QRect const& area : shown) painter.fillRect(area, Qt::black);
        }
        shot.setDevicePixelRatio(ratio);
    }
    void holdGlowsAtRest()
    {
        QList<QQuickItem*> glows;
        collectItems(app_->window()->contentItem(), QStringLiteral("phoneGlow"), glows);
        for (auto* glow : glows) {
            glow->setProperty("breathes", false);
            glow->setProperty("pulse", 0);
            glow->setProperty("spin", 0);
        }
    }
    // Where an item lies in a shot of the window, in the shot's pixels.
    static QRect pixelsOf(const QQuickItem* item, const QImage& shot)
    {
        QRectF const rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        qreal const ratio = shot.devicePixelRatio();
        return QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect();
    }
    void expectShot(const std::string& name)
    {
        expectMatchesReference(settledShot(), fs::path(SHELL_REFERENCE_DIR) / (name + ".png"),
            "shell-" + name);
    }
public:
    // One booted "iPhone 15" simulator for the canvas to list.
    static void listOneSimulator(CanvasModel::Services& services, std::string udid)
    {
        services.deviceTools.listSimulators = [udid] {
            return Devices::Listing<Devices::BootedSimulator>(
                std::vector<Devices::BootedSimulator>{{udid, "iPhone 15", "iOS.17.5"}});
        };
    }
    // A canvas whose outside tools find nothing and launch nothing.
    static std::function<void(CanvasModel::Services&)> quietCanvas()
    {
        return [](CanvasModel::Services& services) {
            services.launchAppWithProbe = [](const std::string&, bool, const std::string&) {};
            services.detectTools = [] { return std::vector<AIToolDetector::DetectedTool>{}; };
            services.frames.capture = [](const MirroredDevice&) { return std::string(); };
            services.installBuild = [](const DetectedDevice&, const std::filesystem::path&) {
                return BuildInstaller::InstallResult{false, "No installs in tests.", {}};
            };
            services.listInstalledApps = [](const DetectedDevice&) {
                return Devices::Listing<Devices::InstalledApp>(std::vector<Devices::InstalledApp>{});
            };
            services.deviceTools = {
                [] { return Devices::Listing<Devices::BootedSimulator>(std::vector<Devices::BootedSimulator>{}); },
                [] { return false; },
                [] { return Devices::Listing<Devices::AndroidEmulator>(); },
                [](const std::string&) { return std::optional<ScreenSize::LogicalSize>(); },
                [](const std::string&) { return std::optional<ScreenSize::LogicalSize>(); },
            };
        };
    }

    // A settings drawer that finds no tools and registers nothing.
    static std::function<void(SettingsDrawerModel::Services&)> quietSettingsDrawer()
    {
        return [](SettingsDrawerModel::Services& services) {
            services.detectTools = [] { return std::vector<AIToolDetector::DetectedTool>{}; };
            services.installMCP = services.installSkill = [](const std::string&) { return AIToolDetector::Outcome{}; };
            services.checkHealth = [](const SettingsSnapshot&) { return HealthResults{}; };
            services.findClaude = [] { return std::optional<std::string>(); };
            services.stableTessikPath = [] { return std::optional<std::string>(); };
            services.runCommand = [](const std::string&) {};
        };
    }

protected:
    tessik::testing::TemporaryDirectory home_{"varnel-shell-ui"};
    MemoryDefaultsStore* defaults_ = nullptr;
    FixedSetupChecker* checker_ = nullptr;
    // Last changes to the environment before the application is made.
    std::function<void(VarnelApp::Environment&)> adjustEnvironment_;
    // Set before start: feedback goes here instead of a backend.
    std::function<bool(const std::string&, const std::string&)> submitFeedback_;
    FakeRunnerFactory* runners_ = nullptr;
    OnboardingScript onboarding_;
    std::shared_ptr<RecordingUrlOpener> browser_ = std::make_shared<RecordingUrlOpener>();
    int preChecks_ = 0;
    int heals_ = 0;
    int flowFetches_ = 0;
    std::unique_ptr<VarnelApp> app_;
};

}  // namespace varnel::testing
