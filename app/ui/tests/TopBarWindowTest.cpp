// The canvas's top bar in the application's window on the core's fakes: the bar through the
// phases, the gear, the tool chip and its registration, the pills and the project row, with
// their screenshots against the references (TESSIK_UPDATE_REFERENCES=1 writes them anew).
// Its three drawers are in TopBarDrawersWindowTest.cpp.

#include "TopBarWindowFixture.h"

#include <QtQml/qqmlextensionplugin.h>

#include <fstream>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace varnel::topbar_testing {
namespace {

TEST_F(TopBarWindowTest, TheBarFollowsBriefingLiveDebriefAndNewTest)
{
    startWithDevice();
    EXPECT_FALSE(visible("timer")) << "never run: no timer at all";
    EXPECT_FALSE(visible("runningIndicator"));
    EXPECT_FALSE(visible("topBarStopButton"));
    EXPECT_FALSE(visible("debriefActions"));
    expectBarShot("topbar-briefing");

    auto& state = app_->appState();
    state.setTestPlan("Sign in");
    ASSERT_TRUE(state.runTest(app_->settings()));
    letViewsHear();
    EXPECT_TRUE(visible("timer"));
    EXPECT_EQ(text("timer"), "00:00") << "running at 0 shows the timer";
    EXPECT_TRUE(visible("runningIndicator"));
    EXPECT_TRUE(visible("topBarStopButton"));
    expectBarShot("topbar-live");
    // The dot beside "Testing...", not under its "T", drawn in green.
    auto* dot = qobject_cast<QQuickItem*>(find("runningDot"));
    auto* label = qobject_cast<QQuickItem*>(find("runningText"));
    ASSERT_TRUE(dot && label);
    EXPECT_LE(dot->mapToScene(QPointF(dot->width(), 0)).x(), label->mapToScene(QPointF(0, 0)).x());
    QImage shot = settledShot();
    EXPECT_GE(testing::pixelsNear(shot, pixelsOf(dot, shot), QColor(34, 197, 94)), 16);

    click("topBarStopButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isRunning(); }, 5000));
    for (auto& runner : runners_->runners) runner->release();
    runners_->runScript.holdUntilReleased = false;
    finishRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("debriefActions"); }, 3000));
    EXPECT_TRUE(visible("timer"));
    EXPECT_FALSE(visible("runningIndicator"));
    EXPECT_TRUE(find("topBarNewTestButton")->property("enabled").toBool());
    expectBarShot("topbar-debrief");

    // Export proposes the dated name and writes the report where the panel says, as Markdown.
    click("topBarExportButton");
    auto* panel = find("reportSavePanel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->property("isOpen").toBool(); }, 3000));
    EXPECT_TRUE(panel->property("suggestedName").toString().startsWith("varnel-report-"));
    auto exported = home_.path() / "sign-in";
    QMetaObject::invokeMethod(panel, "accept", Q_ARG(QVariant, QString::fromStdString(exported.string())));
    std::ifstream written(exported.string() + ".md");
    std::string firstLine;
    std::getline(written, firstLine);
    EXPECT_EQ(firstLine, "# Varnel Test Report");

    click("topBarNewTestButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible("debriefActions"); }, 3000));
    EXPECT_FALSE(visible("timer")) << "New Test resets the run time";
}

// Mended: New Test is off while a follow-up runs, as the reset would do nothing then.
TEST_F(TopBarWindowTest, NewTestIsOffWhileAFollowUpRuns)
{
    startWithDevice();
    finishRun();
    ASSERT_TRUE(app_->appState().canFollowUp());
    runners_->followUpScript.holdUntilReleased = true;
    app_->appState().setFollowUpText("Check the cart too");
    app_->canvas().sendFollowUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->appState().isFollowUpRunning(); }, 3000));
    // The bar hears of the run's end and the follow-up's start once the events waiting are
    // handled: the core can be there before the view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("debriefActions"); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !find("topBarNewTestButton")->property("enabled").toBool(); }, 2000));
    click("topBarNewTestButton");
    EXPECT_FALSE(app_->appState().feedItems().empty());
}

TEST_F(TopBarWindowTest, TheGearClearsTheSectionAndASecondClickCloses)
{
    startWithDevice();
    // Ctrl+, opens General; Escape closes the drawer.
    press(Qt::Key_Comma);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawerOpen("settingsDrawer"); }, 2000));
    EXPECT_EQ(app_->canvas().fields().settingsInitialSection, "general");
    press(Qt::Key_Escape, Qt::NoModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawerOpen("settingsDrawer"); }, 2000));
    QTest::qWait(400);  // the slide out
    click("settingsButton");
    EXPECT_TRUE(drawerOpen("settingsDrawer"));
    EXPECT_FALSE(app_->canvas().fields().settingsInitialSection);
    QTest::qWait(400);  // the slide in
    click("settingsButton");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !drawerOpen("settingsDrawer"); }, 2000));
}

TEST_F(TopBarWindowTest, TheChipWithNoToolsOffersOnlySettings)
{
    startWithDevice();
    EXPECT_EQ(text("toolName"), "Claude Code") << "the stored name, found or not";
    auto* menu = find("aiToolMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->property("count").toInt(), 2) << "the divider and Settings...";
    click("aiToolChip");
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 2000));
    click("chipSettingsItem");
    EXPECT_TRUE(QTest::qWaitFor([&] { return app_->canvas().fields().showSettings; }, 2000));
}

TEST_F(TopBarWindowTest, ChoosingCursorRegistersOnceAndTellsTheOutcome)
{
    startWithDevice({{"claude_code", "Claude Code", "terminal", "", true, true, false},
                     {"cursor", "Cursor", "cursorarrow.rays", "", true, false, false}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("aiToolMenu")->property("count").toInt() == 4; }, 3000));
    click("aiToolChip");
    QTest::qWait(300);
    expectShot("topbar-chip-menu");
    // Chosen through the bar's controller: a model chosen in the sub-menu leaves the menu
    // open, and the clicks that would close it are not settled yet.
    QMetaObject::invokeMethod(topBarModel(), "chooseModel", Q_ARG(QString, "claude_code"), Q_ARG(int, 1));
    EXPECT_EQ(app_->settings().selectedModel(), AgentModel::opus);
    QMetaObject::invokeMethod(topBarModel(), "chooseTool", Q_ARG(QString, "cursor"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("topBarToast")->property("shown").toBool(); }, 5000));
    EXPECT_EQ(text("topBarToast"), "TessikMCP added to Cursor (stdio)");
    EXPECT_EQ(installs_, (std::vector<std::string>{"cursor"}));
    EXPECT_EQ(app_->settings().selectedModel(), AgentModel::opus) << "Cursor keeps the model";
    EXPECT_TRUE(QTest::qWaitFor([&] { return text("toolName") == "Cursor"; }, 2000)) << text("toolName").toStdString();
    QMetaObject::invokeMethod(topBarModel(), "chooseTool", Q_ARG(QString, "cursor"));
    QTest::qWait(200);
    EXPECT_EQ(installs_.size(), 1u) << "the refreshed entry has TessikMCP now";
}

TEST_F(TopBarWindowTest, PillsLightWithKnowledgeAndLessons)
{
    startWithDevice();
    EXPECT_FALSE(visible("knowledgeDot"));
    EXPECT_FALSE(visible("lessonsBadge"));
    expectBarShot("topbar-pills-off");
    app_->settings().setKnowledgeBase("Login: qa@example.com");
    app_->library().extractAndSaveLessons(agentSays("Done.\nLESSONS_JSON: [\"Sign In needs two taps\"]"));
    letViewsHear();
    EXPECT_TRUE(visible("knowledgeDot"));
    EXPECT_TRUE(visible("lessonsBadge"));
    EXPECT_EQ(text("lessonsCount"), "1");
    expectBarShot("topbar-pills-on");
    click("lessonsPill");
    EXPECT_TRUE(drawerOpen("lessonsDrawer"));
}

TEST_F(TopBarWindowTest, TheProjectRowShowsTheShortenedFolderInDevMode)
{
    startWithDevice();
    app_->settings().setDevModeEnabled(true);
    letViewsHear();
    EXPECT_FALSE(visible("projectRow")) << "no folder yet";
    app_->settings().setProjectPath(home_.path().string() + "/dev/shop/ios");
    EXPECT_TRUE(QTest::qWaitFor([&] { return visible("projectRow"); }, 2000));
    EXPECT_EQ(text("projectPath"), QString::fromUtf8("~/\u2026/shop/ios"));
    expectBarShot("topbar-project-row");
    click("testingTab");
    EXPECT_FALSE(app_->settings().devModeEnabled());
    EXPECT_EQ(app_->settings().projectPath(), home_.path().string() + "/dev/shop/ios") << "the folder stays";
}

}  // namespace
}  // namespace varnel::topbar_testing
