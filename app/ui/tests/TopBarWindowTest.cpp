// The canvas's top bar and its three drawers (knowledge base, lessons, flow recorder) in the
// application's window on the core's fakes: the bar through the phases, the gear, the tool
// chip and its registration, the pills, the editors and the recorder, with their screenshots
// against the references (TESSIK_UPDATE_REFERENCES=1 writes them anew).
#include "AppWindowFixture.h"

#include "varnel/testing/FeedFixtures.h"

#include <QtQml/qqmlextensionplugin.h>

#include <fstream>
#include <sstream>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace varnel {
namespace {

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
        QCoreApplication::processEvents();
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
        QCoreApplication::processEvents();
    }
    // What the focused field holds, replaced by `text` as typed.
    void retype(const std::string& text)
    {
        QTest::keySequence(app_->window(), QKeySequence::SelectAll);
        QTest::keyClick(app_->window(), Qt::Key_Backspace);
        for (char c : text) QTest::keyClick(app_->window(), c);
        QCoreApplication::processEvents();
    }
    void finishRun()
    {
        auto& state = app_->appState();
        runners_->runScript.holdUntilReleased = true;
        for (auto& item : FeedFixtures::finishedRun()) runners_->runScript.steps.push_back({std::chrono::milliseconds(0), item});
        state.setTestPlan("Sign in");
        ASSERT_TRUE(state.runTest(app_->settings()));
        // Past a second, so the debrief has a run time to show.
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.elapsedSeconds() > 0; }, 5000));
        for (auto& runner : runners_->runners) runner->release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isRunning(); }, 5000));
    }
    static std::vector<FeedItem> agentSays(const std::string& detail)
    {
        return {FeedItem(FeedItemType::complete, "Final Report", detail)};
    }

    std::function<void(AiToolMenu::Services&)> toolMenuAdjust_;
    std::vector<std::string> installs_;
    std::vector<RecordingStep> arriving_;
};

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
    QCoreApplication::processEvents();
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
    ASSERT_TRUE(visible("debriefActions"));
    // The bar hears of the follow-up's start once the events waiting are handled.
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
    EXPECT_EQ(text("toolName"), "Cursor");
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
    QCoreApplication::processEvents();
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
    QCoreApplication::processEvents();
    EXPECT_FALSE(visible("projectRow")) << "no folder yet";
    app_->settings().setProjectPath(home_.path().string() + "/dev/shop/ios");
    QCoreApplication::processEvents();
    EXPECT_TRUE(visible("projectRow"));
    EXPECT_EQ(text("projectPath"), QString::fromUtf8("~/\u2026/shop/ios"));
    expectBarShot("topbar-project-row");
    click("testingTab");
    EXPECT_FALSE(app_->settings().devModeEnabled());
    EXPECT_EQ(app_->settings().projectPath(), home_.path().string() + "/dev/shop/ios") << "the folder stays";
}

TEST_F(TopBarWindowTest, TheKnowledgeEditorStoresEachKeystrokeForTheChosenApp)
{
    startWithDevice();
    app_->settings().setBundleIdentifier("com.tessik.SampleShop");
    click("knowledgePill");
    ASSERT_TRUE(QTest::qWaitFor([&] { return knowledgeArea() != nullptr; }, 2000));
    restPointer();
    QTest::qWait(300);
    EXPECT_TRUE(visible("knowledgeExample"));
    expectShot("knowledge-empty");

    // A click in the editor, then typing.
    auto* area = knowledgeArea();
    QTest::mouseClick(app_->window(), Qt::LeftButton, {}, area->mapToScene(QPointF(20, 10)).toPoint());
    restPointer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return area->hasActiveFocus(); }, 2000));
    QTest::keyClick(app_->window(), 'a');
    QCoreApplication::processEvents();
    EXPECT_TRUE(visible("knowledgeActiveBadge"));
    // The general text is left as it was: an app's keystrokes go to its own entry.
    EXPECT_EQ(defaults_->text("knowledgeBase"), std::nullopt);
    EXPECT_EQ(defaults_->text("knowledgeBase_com.tessik.SampleShop"), "a");
    expectShot("knowledge-active");
    QTest::keyClick(app_->window(), Qt::Key_Backspace);
    EXPECT_TRUE(visible("knowledgeExample"));
    EXPECT_EQ(defaults_->text("knowledgeBase"), std::nullopt);
    EXPECT_EQ(defaults_->text("knowledgeBase_com.tessik.SampleShop"), "");

    // Switching apps shows the other app's own text at once.
    retype("shop account");
    app_->settings().setBundleIdentifier("com.other.App");
    QCoreApplication::processEvents();
    EXPECT_EQ(knowledgeArea()->property("text").toString(), "");
    app_->settings().setBundleIdentifier("com.tessik.SampleShop");
    QCoreApplication::processEvents();
    EXPECT_EQ(knowledgeArea()->property("text").toString(), "shop account");

    // Without an app only the plain key is written; blanks count as text.
    app_->settings().setBundleIdentifier("");
    auto before = defaults_->values().size();
    retype("   ");
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults_->text("knowledgeBase"), "   ");
    EXPECT_EQ(defaults_->values().size(), before);
    EXPECT_TRUE(visible("knowledgeActiveBadge"));
}

TEST_F(TopBarWindowTest, TheLessonsDrawerAcceptsRejectsAndDeletes)
{
    startWithDevice();
    press(Qt::Key_L);  // "Lessons"
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("lessonsSection") != nullptr; }, 2000));
    QTest::qWait(400);  // the slide in
    EXPECT_TRUE(visible("lessonsEmpty"));
    EXPECT_FALSE(visible("removalBlock"));

    auto& library = app_->library();
    library.extractAndSaveLessons(agentSays("LESSONS_JSON: [\"Cart badge lags\", \"Home needs two taps\"]\n"
                                            "LESSONS_MAINTENANCE:\nRemove: [\"home needs two taps\"]\nWhy: fixed\n"
                                            "Replace: {\"Cart badge lags\": \"Cart badge updates at once\"}"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(visible("removalBlock"));
    EXPECT_TRUE(visible("replacementBlock"));
    EXPECT_FALSE(visible("lessonsEmpty"));
    QTest::qWait(400);
    expectShot("lessons-pending");

    accept("replacementRow0");
    EXPECT_EQ(library.lessons(), (std::vector<std::string>{"Cart badge updates at once", "Home needs two taps"}));
    accept("removalRow0");
    EXPECT_EQ(library.lessons(), (std::vector<std::string>{"Cart badge updates at once"}));
    EXPECT_FALSE(visible("removalBlock"));

    // The last lesson deleted from the drawer stays deleted.
    QCoreApplication::processEvents();
    click("deleteLessonButton");
    EXPECT_TRUE(library.lessons().empty());
    EXPECT_TRUE(visible("lessonsEmpty"));
    std::ostringstream console;
    TestLibraryStore reloaded(home_.path() / ".varnel", console);
    EXPECT_TRUE(reloaded.lessons().empty());
}

TEST_F(TopBarWindowTest, ARunsLessonsLightTheBadgeAndAnApprovedRemovalSurvivesARestart)
{
    fs::create_directories(home_.path() / ".varnel");
    std::ofstream(home_.path() / ".varnel" / "lessons.txt") << "Old splash screen waits 5 s";
    startWithDevice();
    runners_->runScript.holdUntilReleased = false;
    runners_->runScript.steps.push_back({std::chrono::milliseconds(0),
        FeedItem(FeedItemType::complete, "Final Report",
                 "All passed.\nLESSONS_JSON: [\"Cart needs a scroll\"]\n"
                 "LESSONS_MAINTENANCE:\nRemove: [\"Old splash screen waits 5 s\"]\nWhy: the splash is gone")});
    app_->appState().setTestPlan("Check the cart");
    ASSERT_TRUE(app_->appState().runTest(app_->settings()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app_->appState().isRunning(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("lessonsCount") == "2"; }, 3000));
    EXPECT_TRUE(visible("lessonsBadge"));

    click("lessonsPill");
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("removalRow0") != nullptr; }, 2000));
    QTest::qWait(400);  // the slide in
    accept("removalRow0");
    EXPECT_EQ(text("lessonsCount"), "1");
    std::ostringstream console;
    TestLibraryStore restarted(home_.path() / ".varnel", console);
    EXPECT_EQ(restarted.lessons(), (std::vector<std::string>{"Cart needs a scroll"}));
}

TEST_F(TopBarWindowTest, TheRecorderStartsForANameAndSavesItsSteps)
{
    startWithDevice();
    // "Record Flow" (Ctrl+D) opens the drawer; the name is typed into its field.
    press(Qt::Key_D);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("flowNameField"); }, 2000));
    QTest::qWait(400);  // the slide in
    click("flowNameField");
    retype("   ");
    EXPECT_FALSE(find("startRecordingButton")->property("enabled").toBool());
    retype(" a ");
    EXPECT_TRUE(find("startRecordingButton")->property("enabled").toBool());
    retype("Sign in");
    QTest::qWait(400);
    expectShot("recorder-idle");

    click("startRecordingButton");
    ASSERT_TRUE(app_->recorder().isRecording());
    arriving_.push_back({tessik::Uuid::random(), tessik::Date::now(), "Login", "tap", std::string("Sign In"),
                         RecordingStep::Coordinates{195, 610}});
    arriving_.push_back({tessik::Uuid::random(), tessik::Date::now(), "Login", "type_text",
                         std::string("qa@example.com"), std::nullopt});
    arriving_.push_back({tessik::Uuid::random(), tessik::Date::now(), "Catalogue", "swipe", std::nullopt,
                         RecordingStep::Coordinates{200.7, 640.2}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return app_->recorder().liveSteps().size() == 3; }, 3000));
    QTest::qWait(200);
    EXPECT_TRUE(visible("recorderClock"));
    expectShot("recorder-recording");

    click("stopRecordingButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible("saveFlowButton"); }, 2000));
    EXPECT_EQ(text("stepCount"), "3 steps recorded");
    QTest::qWait(300);
    expectShot("recorder-stopped");
    click("saveFlowButton");
    ASSERT_FALSE(app_->library().testCases().empty());
    EXPECT_EQ(app_->library().testCases().back().prompt, "Replay recorded flow: Sign in");

    // The drawer's closing ends a recording and its clock.
    click("flowNameField");
    retype("Again");
    click("startRecordingButton");
    ASSERT_TRUE(app_->recorder().isRecording());
    press(Qt::Key_D);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app_->recorder().isRecording(); }, 3000));
}

}  // namespace
}  // namespace varnel
