// The main canvas in the application's window on the core's fakes, on a virtual display with
// OpenGL: its shortcuts and the menu's named actions, the bottom bar's two forms, the drawers
// and the save sheet, and the prompt bar, the follow-up bar and two stacked drawers against
// their references. TESSIK_UPDATE_REFERENCES=1 writes the screenshots over the references.
#include "AppWindowFixture.h"
#include "ShownItems.h"

#include "varnel/testing/FeedFixtures.h"

#include <QAbstractItemModel>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <thread>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace varnel {
namespace {

namespace FeedFixtures = testing::FeedFixtures;

constexpr char kUdid[] = "A1B2C3D4-0000-4000-8000-00000000000A";

class CanvasWindowTest : public testing::AppWindowTest {
protected:
    // The canvas with one booted simulator, measured; the diff plan waits until released
    // and finds no changes.
    void startWithDevice()
    {
        start(true, [this](CanvasModel::Services& services) {
            quietCanvas()(services);
            services.generateTestPrompt = [this](const std::string&) {
                while (holdDiff_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return tessik::Result<std::optional<std::string>>(std::optional<std::string>());
            };
            listOneSimulator(services, kUdid);
            services.deviceTools.measureSimulator = [](const std::string&) {
                return std::optional<ScreenSize::LogicalSize>(ScreenSize::LogicalSize{393, 852});
            };
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return app_->canvas().selectedDevice().has_value(); }, 5000));
    }
    std::atomic<bool> holdDiff_{false};

    bool visible(const char* name) const
    {
        auto* item = qobject_cast<QQuickItem*>(find(name));
        return item && item->isVisible();
    }
    // The phase area's items by name (its repeater's loaders are no QObject children).
    QList<QQuickItem*> shown(const char* name) const
    {
        return testing::shownItems(app_->window()->contentItem(), QString::fromLatin1(name));
    }
    QQuickItem* shownOne(const char* name) const { return shown(name).value(0); }
    bool drawerOpen(const char* name) const { return find(name) && find(name)->property("isOpen").toBool(); }
    void click(const char* name)
    {
        auto* item = qobject_cast<QQuickItem*>(find(name));
        ASSERT_NE(item, nullptr) << name;
        QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(app_->window(), Qt::LeftButton, {}, centre.toPoint());
        letViewsHear();
    }
    void focus(const char* name)
    {
        auto* item = qobject_cast<QQuickItem*>(find(name));
        ASSERT_NE(item, nullptr) << name;
        item->forceActiveFocus();
        letViewsHear();
    }
    // A finished run with an agent session in the feed.
    void finishRunWithSession()
    {
        auto& state = app_->appState();
        runners_->runScript.holdUntilReleased = false;
        for (auto& item : FeedFixtures::finishedRun()) runners_->runScript.steps.push_back({std::chrono::milliseconds(0), item});
        state.setTestPlan("Sign in");
        ASSERT_TRUE(state.runTest(app_->settings()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isRunning(); }, 5000));
        ASSERT_TRUE(state.canFollowUp());
    }
};

TEST_F(CanvasWindowTest, CtrlKTwiceAndCtrlLStackTheLessonsOverTheLibrary)
{
    start(true);
    EXPECT_TRUE(app_->shell().commands().isConnected(NamedAction::testLibrary));
    QTest::qWait(200);
    EXPECT_TRUE(enabled("testLibrary"));
    press(Qt::Key_K);
    EXPECT_TRUE(app_->canvas().fields().showLibrary);
    EXPECT_TRUE(drawerOpen("libraryDrawer"));
    press(Qt::Key_K);
    EXPECT_FALSE(drawerOpen("libraryDrawer"));
    press(Qt::Key_K);
    press(Qt::Key_L);
    EXPECT_TRUE(drawerOpen("libraryDrawer"));
    EXPECT_TRUE(drawerOpen("lessonsDrawer"));
    QTest::qWait(600);  // the slide in
    expectShot("canvas-two-drawers");
    // Escape closes the top drawer only.
    press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(drawerOpen("lessonsDrawer"));
    EXPECT_TRUE(drawerOpen("libraryDrawer"));
}

TEST_F(CanvasWindowTest, ShortcutsWorkWithTheFocusInADrawerField)
{
    startWithDevice();
    press(Qt::Key_D);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("flowNameField") != nullptr; }, 2000));
    focus("flowNameField");
    press(Qt::Key_K);
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawerOpen("libraryDrawer"); }, 2000));
    press(Qt::Key_Comma);
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawerOpen("settingsDrawer"); }, 2000));
    EXPECT_EQ(app_->canvas().fields().settingsInitialSection, "general");
    app_->appState().setTestPlan("Sign in");
    letViewsHear();
    press(Qt::Key_Return);
    EXPECT_TRUE(app_->appState().isRunning());
    // Closing the settings drawer forgets its section.
    app_->canvas().setShowSettings(false);
    EXPECT_FALSE(app_->canvas().fields().settingsInitialSection);
}

TEST_F(CanvasWindowTest, CtrlSOnlyAfterARunWithAFeed)
{
    startWithDevice();
    press(Qt::Key_S);  // empty feed
    EXPECT_FALSE(app_->canvas().fields().showSaveSheet);
    app_->appState().setTestPlan("Sign in");
    letViewsHear();
    press(Qt::Key_Return);
    ASSERT_TRUE(app_->appState().isRunning());
    press(Qt::Key_S);  // running
    EXPECT_FALSE(app_->canvas().fields().showSaveSheet);
    press(Qt::Key_Return);  // stops
    ASSERT_FALSE(app_->appState().isRunning());
    press(Qt::Key_S);
    ASSERT_TRUE(app_->canvas().fields().showSaveSheet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("nameField"); }, 2000));
    focus("nameField");
    for (char c : std::string("Sign in works")) QTest::keyClick(app_->window(), c);
    click("saveButton");
    EXPECT_FALSE(app_->canvas().fields().showSaveSheet);
    ASSERT_EQ(app_->library().testCases().size(), 1u);
    EXPECT_EQ(app_->library().testCases()[0].name, "Sign in works");
    EXPECT_EQ(app_->library().testCases()[0].prompt, "Sign in");
    ASSERT_FALSE(app_->shell().commands().isConnected(NamedAction::exportHTML));
}

TEST_F(CanvasWindowTest, CtrlReturnWithAnEmptyPlanAndCtrlNWhileRunningDoNothing)
{
    startWithDevice();
    press(Qt::Key_Return);
    EXPECT_FALSE(app_->appState().isRunning());
    // In the prompt field Shift+Return starts a line, Ctrl+Return reaches the shortcut.
    focus("promptField");
    QTest::keyClick(app_->window(), Qt::Key_S, Qt::NoModifier);
    press(Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(app_->window(), Qt::Key_T, Qt::NoModifier);
    EXPECT_EQ(app_->appState().testPlan(), "s\nt");
    EXPECT_FALSE(app_->appState().isRunning());
    app_->appState().setTestPlan("");
    letViewsHear();
    press(Qt::Key_Return);
    EXPECT_FALSE(app_->appState().isRunning());
    app_->appState().setTestPlan("Sign in");
    letViewsHear();
    press(Qt::Key_Return);
    ASSERT_TRUE(app_->appState().isRunning());
    auto feed = app_->appState().feedItems().size();
    press(Qt::Key_N);
    EXPECT_EQ(app_->appState().testPlan(), "Sign in");
    EXPECT_EQ(app_->appState().feedItems().size(), feed);
    EXPECT_TRUE(visible("stopButton"));
    EXPECT_FALSE(visible("runButton"));
    QTest::qWait(1000);  // the briefing fades out behind the live phase
    expectShot("canvas-prompt-running");
    press(Qt::Key_Return);  // stops
    EXPECT_FALSE(app_->appState().isRunning());
    app_->appState().setTestPlan("Sign in");
    focus("promptField");
    press(Qt::Key_Return, Qt::NoModifier);  // Return in the field runs
    EXPECT_TRUE(app_->appState().isRunning());
}

TEST_F(CanvasWindowTest, MenuNewTestThenADiffWithoutChangesShowsNoFollowUpBar)
{
    startWithDevice();
    finishRunWithSession();
    QTest::qWait(100);
    EXPECT_TRUE(visible("followUpBar"));
    EXPECT_FALSE(visible("promptBar"));
    press(Qt::Key_T);  // the menu's New Test
    EXPECT_TRUE(app_->appState().feedItems().empty());
    app_->settings().setDevModeEnabled(true);
    app_->settings().setProjectPath(home_.path().string());
    QTest::qWait(100);
    click("diffButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app_->appState().feedItems().empty(); }, 5000));
    EXPECT_EQ(app_->appState().feedItems().back().title(), kNoChangesTitle);
    QTest::qWait(100);
    EXPECT_FALSE(visible("followUpBar"));
    EXPECT_TRUE(visible("promptBar"));
}

TEST_F(CanvasWindowTest, TheFollowUpBarAfterASessionAndSendOffForBlanks)
{
    startWithDevice();
    finishRunWithSession();
    app_->appState().setFollowUpText("   ");
    QTest::qWait(100);
    auto* send = find("sendButton");
    ASSERT_NE(send, nullptr);
    EXPECT_FALSE(send->property("enabled").toBool());
    app_->appState().setFollowUpText("Why did TC1 pass?");
    letViewsHear();
    EXPECT_TRUE(send->property("enabled").toBool());
    QTest::qWait(1000);  // the briefing fades out and the feed's rows settle
    expectShot("canvas-follow-up");
    // Return in the field sends as the core judges: nothing for a pasted line break alone.
    app_->appState().setFollowUpText(" \n");
    focus("followUpField");
    press(Qt::Key_Return, Qt::NoModifier);
    EXPECT_FALSE(app_->appState().isFollowUpRunning());
    EXPECT_EQ(app_->appState().followUpText(), " \n");
    // A question is sent: the field empties.
    app_->appState().setFollowUpText("Why did TC1 pass?");
    press(Qt::Key_Return, Qt::NoModifier);
    EXPECT_EQ(app_->appState().followUpText(), "");
}

TEST_F(CanvasWindowTest, ARunsItemsShowInTheLiveActivityLogThenInTheDebriefFeed)
{
    startWithDevice();
    auto& state = app_->appState();
    auto run = FeedFixtures::finishedRun();
    for (auto& item : run) runners_->runScript.steps.push_back({std::chrono::milliseconds(0), item});
    state.setTestPlan("Sign in");
    ASSERT_TRUE(state.runTest(app_->settings()));
    auto items = [&] { return static_cast<int>(state.feedItems().size()); };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return items() == static_cast<int>(run.size()) && shownOne("activityLogCount")
            && shownOne("activityLogCount")->property("text").toInt() == items();
    }, 5000)) << items();
    ASSERT_TRUE(shownOne("liveActivityLog")->isVisible());
    QTest::qWait(100);
    auto chips = shown("activityChip");
    EXPECT_EQ(chips.size(), std::min(items(), 8));
    ASSERT_FALSE(chips.isEmpty());
    EXPECT_TRUE(chips.back()->property("isNewest").toBool());

    // The header opens the whole feed, and the canvas keeps that choice.
    auto* header = shownOne("activityLogHeader");
    QTest::mouseClick(app_->window(), Qt::LeftButton, {}, header->mapToScene(QPointF(20, 8)).toPoint());
    EXPECT_TRUE(app_->canvas().fields().showFullLog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownOne("fullActivityLog") != nullptr; }, 2000));

    // Once the run ends, the debrief shows the whole feed with the report card.
    for (auto& runner : runners_->runners) runner->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isRunning(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownOne("debriefList") != nullptr; }, 2000));
    auto* feed = shownOne("debriefList");
    EXPECT_EQ(feed->property("count").toInt(), feed->property("model").value<QAbstractItemModel*>()->rowCount());
    // The list builds rows as they come into view: the report card is below, as a user scrolls.
    for (int turn = 0; turn < 40 && !shownOne("finalReportRow"); ++turn)
        turnWheel(feed);
    EXPECT_NE(shownOne("finalReportRow"), nullptr);
    EXPECT_TRUE(app_->canvas().fields().showFullLog);
}

TEST_F(CanvasWindowTest, ThePromptBarLooksAsItsReferences)
{
    startWithDevice();
    expectShot("canvas-prompt-off");
    app_->appState().setTestPlan("Sign in with the test account");
    expectShot("canvas-prompt-on");
    app_->settings().setDevModeEnabled(true);
    app_->settings().setProjectPath(home_.path().string());
    expectShot("canvas-prompt-diff");
    holdDiff_ = true;
    click("diffButton");
    ASSERT_TRUE(app_->canvas().fields().isGeneratingDiff);
    EXPECT_TRUE(visible("diffProgress"));
    expectShot("canvas-prompt-diff-progress");
    holdDiff_ = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app_->canvas().fields().isGeneratingDiff; }, 5000));
}

}  // namespace
}  // namespace varnel
