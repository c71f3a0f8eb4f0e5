// The top bar's three drawers (knowledge base, lessons, flow recorder) in the application's
// window on the core's fakes: the knowledge editor's keystrokes, the lessons' accept, reject
// and delete, a run's lessons across a restart, and the recorder's steps.

#include "TopBarWindowFixture.h"

#include <fstream>
#include <sstream>

namespace varnel::topbar_testing {
namespace {

TEST_F(TopBarWindowTest, TheKnowledgeEditorStoresEachKeystrokeForTheChosenApp)
{
    startWithDevice();
    // The identifier becomes part of the storage key, so it is set before anything is typed: the
    // text ends up under knowledgeBase_com.tessik.SampleShop.
    app_->settings().setBundleIdentifier("com.tessik.SampleShop");
    click("knowledgePill");
    ASSERT_TRUE(QTest::qWaitFor([&] { return knowledgeArea() != nullptr; }, 2000));
    restPointer();
    QTest::qWait(300);
    EXPECT_TRUE(visible("knowledgeExample"));
    expectShot("knowledge-empty");

    // A click in the editor, then typing.
    auto* area = knowledgeArea();
    // The point (20, 10) is in the editor's own coordinates; mapToScene turns it into the window
    // coordinates that mouseClick expects.
    QTest::mouseClick(app_->window(), Qt::LeftButton, {}, area->mapToScene(QPointF(20, 10)).toPoint());
    restPointer();
    // Qt hands a key event sent to the window to its focused item, so a letter sent before the
    // focus arrives would miss the editor.
    ASSERT_TRUE(QTest::qWaitFor([&] { return area->hasActiveFocus(); }, 2000));
    QTest::keyClick(app_->window(), 'a');
    QCoreApplication::processEvents();
    EXPECT_TRUE(visible("knowledgeActiveBadge"));
    // The general text is left as it was: an app's keystrokes go to its own entry.
    EXPECT_EQ(defaults_->text("knowledgeBase"), std::nullopt);
    EXPECT_EQ(defaults_->text("knowledgeBase_com.tessik.SampleShop"), "a");
    expectShot("knowledge-active");
    // Deleting the only letter leaves an empty string under the app's key, not a missing entry,
    // while the plain key stays absent (nullopt).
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
    // Counted after the identifier is cleared, so that a write made by the clearing itself is not
    // part of the comparison.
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
    // One agent reply brings two lessons and two suggestions about them. The lessons are stored at
    // once, while the suggestions wait for approval. The removal is written in lower case and
    // still has to find "Home needs two taps".
    library.extractAndSaveLessons(agentSays("LESSONS_JSON: [\"Cart badge lags\", \"Home needs two taps\"]\n"
                                            "LESSONS_MAINTENANCE:\nRemove: [\"home needs two taps\"]\nWhy: fixed\n"
                                            "Replace: {\"Cart badge lags\": \"Cart badge updates at once\"}"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(visible("removalBlock"));
    EXPECT_TRUE(visible("replacementBlock"));
    EXPECT_FALSE(visible("lessonsEmpty"));
    QTest::qWait(400);
    expectShot("lessons-pending");

    // Accepting the replacement swaps the text in place, so the lesson stays first in the list and
    // the pending removal still applies to the second.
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
    // A second store on the same directory knows only what is on disk, so the deletion must have
    // been saved and not merely shown.
    TestLibraryStore reloaded(home_.path() / ".varnel", console);
    EXPECT_TRUE(reloaded.lessons().empty());
}

TEST_F(TopBarWindowTest, ARunsLessonsLightTheBadgeAndAnApprovedRemovalSurvivesARestart)
{
    fs::create_directories(home_.path() / ".varnel");
    // The temporary stream closes at the end of this statement, which puts the lesson on disk
    // before startWithDevice brings up the application.
    std::ofstream(home_.path() / ".varnel" / "lessons.txt") << "Old splash screen waits 5 s";
    startWithDevice();
    // The run has to end by itself, since the test only waits for isRunning to turn false and does
    // nothing to end it.
    runners_->runScript.holdUntilReleased = false;
    runners_->runScript.steps.push_back({std::chrono::milliseconds(0),
        FeedItem(FeedItemType::complete, "Final Report",
                 "All passed.\nLESSONS_JSON: [\"Cart needs a scroll\"]\n"
                 "LESSONS_MAINTENANCE:\nRemove: [\"Old splash screen waits 5 s\"]\nWhy: the splash is gone")});
    app_->appState().setTestPlan("Check the cart");
    ASSERT_TRUE(app_->appState().runTest(app_->settings()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app_->appState().isRunning(); }, 5000));
    // One lesson from the file plus one from the report makes 2. The suggested removal changes
    // nothing until it is accepted below, which brings the count to 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("lessonsCount") == "2"; }, 3000));
    EXPECT_TRUE(visible("lessonsBadge"));

    click("lessonsPill");
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("removalRow0") != nullptr; }, 2000));
    QTest::qWait(400);  // the slide in
    accept("removalRow0");
    EXPECT_EQ(text("lessonsCount"), "1");
    std::ostringstream console;
    // Built from the same directory, this store plays the part of the restarted application: the
    // removed lesson must be gone from disk and the new one present.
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
    // Blanks alone are no name, while a single letter between blanks is enough to enable the
    // button.
    EXPECT_FALSE(find("startRecordingButton")->property("enabled").toBool());
    retype(" a ");
    EXPECT_TRUE(find("startRecordingButton")->property("enabled").toBool());
    retype("Sign in");
    QTest::qWait(400);
    expectShot("recorder-idle");

    click("startRecordingButton");
    ASSERT_TRUE(app_->recorder().isRecording());
    // The three steps vary the optional fields: a tap with text and a point, typing with text
    // only, and a swipe with only a point, in fractional coordinates.
    arriving_.push_back({tessik::Uuid::random(), tessik::Date::now(), "Login", "tap", std::string("Sign In"),
                         RecordingStep::Coordinates{195, 610}});
    arriving_.push_back({tessik::Uuid::random(), tessik::Date::now(), "Login", "type_text",
                         std::string("qa@example.com"), std::nullopt});
    arriving_.push_back({tessik::Uuid::random(), tessik::Date::now(), "Catalogue", "swipe", std::nullopt,
                         RecordingStep::Coordinates{200.7, 640.2}});
    // The steps do not reach the recorder at once, so the test waits for all three before it
    // stops; the "3 steps recorded" below depends on it.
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
    // The saved case comes last in the library, and its prompt is a fixed prefix followed by the
    // name typed above.
    EXPECT_EQ(app_->library().testCases().back().prompt, "Replay recorded flow: Sign in");

    // The drawer's closing ends a recording and its clock.
    click("flowNameField");
    retype("Again");
    click("startRecordingButton");
    ASSERT_TRUE(app_->recorder().isRecording());
    // The shortcut that opened the drawer also closes it. Stop is not clicked this time, so the
    // closing alone has to end the recording.
    press(Qt::Key_D);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app_->recorder().isRecording(); }, 3000));
}

}  // namespace
}  // namespace varnel::topbar_testing
