#pragma once

// The application's window on the core's fakes with one simulator listed, for the canvas's
// top bar and its drawers: clicks by object name, the bar's own screenshot, typing into the
// focused field, a finished run, and recorder steps handed in as if the simulator had
// journaled them.

#include "AppWindowFixture.h"

#include "varnel/testing/FeedFixtures.h"

namespace varnel::topbar_testing {

namespace FeedFixtures = testing::FeedFixtures;
namespace fs = std::filesystem;

constexpr char kUdid[] = "A1B2C3D4-0000-4000-8000-00000000000A";

// Steps a test hands to the recorder as if the simulator had journaled them.
class HandedSteps final : public StepSource {
public:
    explicit HandedSteps(std::vector<RecordingStep>* arriving) : arriving_(arriving) {}
    void start() override { arriving_->clear(); }
    std::vector<RecordingStep> poll() override { return std::exchange(*arriving_, {}); }

private:
    std::vector<RecordingStep>* arriving_;
};

class TopBarWindowTest : public testing::AppWindowTest {
protected:
    void startWithDevice(std::vector<AIToolDetector::DetectedTool> tools = {})
    {
        toolMenuAdjust_ = [this](AiToolMenu::Services& services) {
            services.installMCP = [this](const std::string& id) {
                installs_.push_back(id);
                return AIToolDetector::Outcome{true, "TessikMCP added to Cursor (stdio)"};
            };
            services.hasMCP = [](const std::string&) { return true; };
        };
        startApp([tools](CanvasModel::Services& services) {
            quietCanvas()(services);
            services.detectTools = [tools] { return tools; };
            listOneSimulator(services, kUdid);
            services.deviceTools.measureSimulator = [](const std::string&) {
                return std::optional<ScreenSize::LogicalSize>(ScreenSize::LogicalSize{393, 852});
            };
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return app_->canvas().selectedDevice().has_value(); }, 5000));
    }
    void startApp(std::function<void(CanvasModel::Services&)> adjustCanvas)
    {
        adjustEnvironment_ = [this](VarnelApp::Environment& environment) {
            environment.adjustToolMenu = toolMenuAdjust_;
            environment.stepSourceFor = [this](const DetectedDevice&) -> std::unique_ptr<StepSource> {
                return std::make_unique<HandedSteps>(&arriving_);
            };
        };
        start(true, std::move(adjustCanvas));
    }

    QObject* topBarModel() const { return app_->window()->findChild<QObject*>("topBar")->property("bar").value<QObject*>(); }
    bool visible(const char* name) const
    {
        auto* item = qobject_cast<QQuickItem*>(find(name));
        return item && item->isVisible();
    }
    bool drawerOpen(const char* name) const { return find(name) && find(name)->property("isOpen").toBool(); }
    QString text(const char* name) const { return find(name) ? find(name)->property("text").toString() : QString(); }
    void click(const char* name)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return visible(name); }, 3000)) << name;
        auto* item = qobject_cast<QQuickItem*>(find(name));
        ASSERT_NE(item, nullptr) << name;
        QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(app_->window(), Qt::LeftButton, {}, centre.toPoint());
        letViewsHear();
    }
    // The bar alone, as wide as the window.
    void expectBarShot(const std::string& name)
    {
        QImage shot = settledShot();
        auto* bar = qobject_cast<QQuickItem*>(find("topBar"));
        ASSERT_NE(bar, nullptr);
        qreal ratio = shot.devicePixelRatio();
        qreal top = bar->mapToScene(QPointF(0, 0)).y();
        QImage cropped = shot.copy(0, static_cast<int>(top * ratio), shot.width(), static_cast<int>((bar->height() + 1) * ratio));
        testing::expectMatchesReference(cropped, fs::path(SHELL_REFERENCE_DIR) / (name + ".png"),
            "shell-" + name);
    }
    QQuickItem* knowledgeArea() const
    {
        auto* editor = find("knowledgeEditor");
        return editor ? editor->property("textArea").value<QQuickItem*>() : nullptr;
    }
    // The accept button of a lesson row of the drawer, clicked.
    void accept(const char* row)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return visible(row); }, 2000)) << row;
        auto* button = testing::AppWindowTest::findItem(qobject_cast<QQuickItem*>(find(row)), QStringLiteral("acceptButton"));
        ASSERT_NE(button, nullptr) << row;
        QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(app_->window(), Qt::LeftButton, {}, centre.toPoint());
        letViewsHear();
    }
    // What the focused field holds, replaced by `text` as typed.
    void retype(const std::string& text)
    {
        QTest::keySequence(app_->window(), QKeySequence::SelectAll);
        QTest::keyClick(app_->window(), Qt::Key_Backspace);
        for (char c : text) QTest::keyClick(app_->window(), c);
        letViewsHear();
    }
    void finishRun()
    {
        auto& state = app_->appState();
        runners_->runScript.holdUntilReleased = true;
        for (auto& item : FeedFixtures::finishedRun()) runners_->runScript.steps.push_back({std::chrono::milliseconds(0), item});
        state.setTestPlan("Sign in");
        ASSERT_TRUE(state.runTest(app_->settings()));
        // Past a second, so the debrief has a run time to show. Generous limits: on a loaded
        // machine one pass of the window's event loop has taken 8 s as the live phase came in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.elapsedSeconds() > 0; }, 30000));
        for (auto& runner : runners_->runners) runner->release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isRunning(); }, 30000));
    }
    static std::vector<FeedItem> agentSays(const std::string& detail)
    {
        return {FeedItem(FeedItemType::complete, "Final Report", detail)};
    }

    std::function<void(AiToolMenu::Services&)> toolMenuAdjust_;
    std::vector<std::string> installs_;
    std::vector<RecordingStep> arriving_;
};

}  // namespace varnel::topbar_testing
