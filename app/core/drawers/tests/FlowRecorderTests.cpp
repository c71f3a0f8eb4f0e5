/*
 * Drives FlowRecorder on a hand-moved clock with a scripted step source, then SimulatorStepSource
 * on a journal file in a temporary folder. In the recorder tests a step goes from the fixture's
 * arriving vector through poll() into the recorder, and a saved recording lands in the saved
 * vector. Starting the source empties arriving, so a test pushes its steps after startRecording().
 * Time moves through executor.advance(), which lets a test state exact clock texts and timer
 * counts.
 */
#include "core/drawers/FlowRecorder.h"

#include "varnel/testing/ManualExecutor.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The recorder gets the source as a unique_ptr, so the test has no handle on it; the shared vector
// is how steps still reach it.
class ScriptedSource final : public StepSource {
public:
    explicit ScriptedSource(std::vector<RecordingStep>* pending) : pending_(pending) {}
    // Steps left from before the start are dropped, matching the journal source, which reports
    // only what came after start().
    void start() override { pending_->clear(); }
    // The exchange leaves an empty vector behind, so a step is handed over once however often the
    // source is polled.
    std::vector<RecordingStep> poll() override { return std::exchange(*pending_, {}); }

private:
    // Not owned. It points into the fixture, which outlives the recorder local to each test body.
    std::vector<RecordingStep>* pending_;
};

// The screen is fixed to "Login", which the saved-case test relies on; id and time are new for
// each step.
RecordingStep step(std::string action, std::optional<std::string> label,
                   std::optional<RecordingStep::Coordinates> at = std::nullopt) {
    return {tessik::Uuid::random(), tessik::Date::now(), "Login", std::move(action), std::move(label), at};
}

class FlowRecorderTest : public ::testing::Test {
protected:
    // With withSource false the factory returns null, which is how the recorder learns that there
    // is nothing to record from. The lambdas capture the fixture, so a recorder must not outlive
    // it.
    FlowRecorder::Services services(bool withSource = true) {
        return {executor,
                [this, withSource]() -> std::unique_ptr<StepSource> {
                    if (!withSource) return nullptr;
                    return std::make_unique<ScriptedSource>(&arriving);
                },
                [this](const SavedTestCase& testCase) { saved.push_back(testCase); }};
    }

    ManualExecutor executor;
    std::vector<RecordingStep> arriving;
    std::vector<SavedTestCase> saved;
};

TEST_F(FlowRecorderTest, GoesThroughItsThreeStatesWithTheClock) {
    FlowRecorder recorder(services());
    EXPECT_EQ(recorder.state(), RecorderState::idle);
    EXPECT_EQ(recorder.elapsedString(), "00:00");
    EXPECT_FALSE(recorder.canStart());
    recorder.setRecordingName("   ");
    EXPECT_FALSE(recorder.canStart()) << "a blank name";
    recorder.setRecordingName(" a ");
    EXPECT_TRUE(recorder.canStart());

    int redraws = 0;
    recorder.changed.connect([&] { ++redraws; });
    recorder.startRecording();
    EXPECT_EQ(recorder.state(), RecorderState::recording);
    EXPECT_EQ(recorder.elapsedString(), "00:00");
    // Pushed after the start, since start() would have cleared it.
    arriving.push_back(step("tap", "Sign In"));
    // 65 seconds are one minute and five seconds, hence "01:05" below.
    executor.advance(65s);
    EXPECT_EQ(recorder.elapsedString(), "01:05");
    // A lower bound, because changes other than clock ticks may signal too.
    EXPECT_GE(redraws, 65) << "the clock is redrawn every second";
    EXPECT_EQ(recorder.liveSteps().size(), 1u);

    recorder.stopRecording();
    EXPECT_EQ(recorder.state(), RecorderState::stoppedWithSteps);
    EXPECT_EQ(executor.timerCount(), 0u);
    recorder.discard();
    EXPECT_EQ(recorder.state(), RecorderState::idle);
    // Discarding clears the name as well, unlike a stop without steps, which keeps it.
    EXPECT_EQ(recorder.recordingName(), "");
}

TEST_F(FlowRecorderTest, StopWithoutStepsSaysSoAndKeepsTheName) {
    FlowRecorder recorder(services());
    recorder.setRecordingName("Checkout");
    recorder.startRecording();
    executor.advance(3s);
    recorder.stopRecording();
    EXPECT_EQ(recorder.state(), RecorderState::idle);
    EXPECT_EQ(recorder.recordingName(), "Checkout");
    EXPECT_EQ(recorder.notice(), kNoStepsCaptured);
    // Editing the name is what clears the notice.
    recorder.setRecordingName("Checkout 2");
    EXPECT_EQ(recorder.notice(), "");
}

TEST_F(FlowRecorderTest, WithoutASourceStartIsOffWithTheReason) {
    FlowRecorder recorder(services(false));
    recorder.setRecordingName("Flow");
    EXPECT_FALSE(recorder.canStart());
    EXPECT_EQ(recorder.startBlockedReason(), kNoStepSourceReason);
    // Calling start although canStart() is false must leave the recorder idle.
    recorder.startRecording();
    EXPECT_EQ(recorder.state(), RecorderState::idle);
}

TEST_F(FlowRecorderTest, ClosingTheDrawerEndsTheTimer) {
    FlowRecorder recorder(services());
    recorder.setRecordingName("Flow");
    recorder.startRecording();
    arriving.push_back(step("swipe", std::nullopt, RecordingStep::Coordinates{1, 2}));
    // The clock has not moved since the step was pushed, so no tick has fetched it; close() itself
    // has to poll once more to keep it.
    recorder.close();
    EXPECT_EQ(executor.timerCount(), 0u);
    EXPECT_EQ(recorder.state(), RecorderState::stoppedWithSteps) << "steps up to the close are kept";
}

TEST_F(FlowRecorderTest, SavedCasesKeepTheNameAsTypedAndGetTheirOwnIds) {
    FlowRecorder recorder(services());
    // Two rounds with the same name and steps, so that only the ids can tell the cases apart.
    for (int round = 0; round < 2; ++round) {
        recorder.setRecordingName("  Sign in ");
        recorder.startRecording();
        arriving.push_back(step("tap", "Sign In", RecordingStep::Coordinates{10.7, 20.2}));
        arriving.push_back(step("type_text", "me@example.com"));
        recorder.stopRecording();
        recorder.saveRecording();
    }
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_NE(saved[0].id, saved[1].id);
    const auto& first = saved[0];
    EXPECT_EQ(first.name, "  Sign in ");
    // Three spaces follow the colon: one from the prefix and two from the untrimmed name.
    EXPECT_EQ(first.prompt, "Replay recorded flow:   Sign in ");
    EXPECT_EQ(first.tags, (std::vector<std::string>{"recorded"}));
    ASSERT_TRUE(first.recordedFlow);
    ASSERT_EQ(first.recordedFlow->steps.size(), 2u);
    const auto& tap = first.recordedFlow->steps[0];
    EXPECT_EQ(tap.screen, "Login");
    EXPECT_EQ(tap.action, "tap");
    EXPECT_EQ(tap.label, "Sign In");
    // Fractions survive saving; only the row text cuts them off.
    EXPECT_EQ(tap.coordinates, (RecordedFlow::FlowStep::Coords{10.7, 20.2}));
    EXPECT_FALSE(tap.text);
    EXPECT_EQ(recorder.state(), RecorderState::idle);
    EXPECT_EQ(recorder.recordingName(), "");
}

TEST(FlowRecorderRowsTest, ActionLooksAndStepDetails) {
    EXPECT_EQ(iconForAction("tap"), "hand.tap.fill");
    EXPECT_EQ(colorForAction("longPress"), DsColor::neonAmber);
    EXPECT_EQ(iconForAction("Tap"), "circle.fill") << "exact comparison";
    EXPECT_EQ(colorForAction("pinch"), DsColor::textTertiary);
    EXPECT_EQ(stepDetail(step("tap", "Sign In", RecordingStep::Coordinates{1, 2})), "\"Sign In\"")
        << "the label before coordinates";
    // Cut toward zero, not rounded or floored: -3.9 gives -3 and 120.99 gives 120.
    EXPECT_EQ(stepDetail(step("tap", std::nullopt, RecordingStep::Coordinates{-3.9, 120.99})), "(-3, 120)");
    EXPECT_EQ(stepDetail(step("tap", std::nullopt)), "");
    // Minutes do not roll over into hours: 6000 / 60 = 100.
    EXPECT_EQ(elapsedString(Executor::Clock::time_point{}, Executor::Clock::time_point{} + 6000s), "100:00");
}

class SimulatorStepSourceTest : public ::testing::Test {
protected:
    void append(std::string_view text) {
        // Binary mode keeps each newline a single byte, and the stream closes on return, so the
        // text is in the file before the next poll.
        std::ofstream out(journal, std::ios::app | std::ios::binary);
        out << text;
    }
    // Must stay above journal, whose initializer uses the folder's path.
    tessik::testing::TemporaryDirectory folder{"journal"};
    fs::path journal = folder.path() / "input-journal.jsonl";
};

TEST_F(SimulatorStepSourceTest, ReadsWhatCameAfterStartAndSkipsBadLines) {
    append(R"({"time":1,"screen":"Old","action":"tap","label":"Before"})" "\n");
    SimulatorStepSource source(journal);
    source.start();
    // Two good lines, one that is not JSON, one without an action, and a last one cut off before
    // its newline.
    append(R"({"time":1700000000.5,"screen":"Login","action":"tap","label":"Sign In","x":195,"y":610})" "\n"
           "not json\n"
           R"({"time":2,"screen":"Login"})" "\n"
           R"({"time":3,"screen":"Login","action":"type_text","label":"me@example.com"})" "\n"
           R"({"time":4,"screen":"Cart","action":"swipe","x":1,)");
    auto steps = source.poll();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].screen, "Login");
    EXPECT_EQ(steps[0].label, "Sign In");
    EXPECT_EQ(steps[0].coordinates, (RecordingStep::Coordinates{195, 610}));
    EXPECT_DOUBLE_EQ(steps[0].timestamp.unixSeconds(), 1700000000.5);
    EXPECT_EQ(steps[1].action, "type_text");
    EXPECT_FALSE(steps[1].coordinates);

    // Completes the swipe line held back by the first poll, giving x 1 and y 2.
    append(R"("y":2})" "\n");
    steps = source.poll();
    ASSERT_EQ(steps.size(), 1u) << "a line written in two parts is read once whole";
    EXPECT_EQ(steps[0].action, "swipe");
    EXPECT_TRUE(source.poll().empty());
}

TEST_F(SimulatorStepSourceTest, AnOverlongLineIsSkippedAndAMissingJournalGivesNothing) {
    SimulatorStepSource source(journal);
    // The journal does not exist yet; starting must cope with that and still read the file once it
    // appears.
    source.start();
    EXPECT_TRUE(source.poll().empty());
    // The label alone fills the limit, so the line with its other fields is certainly over it.
    append(R"({"time":1,"action":"tap","label":")" + std::string(kMaxJournalLineBytes, 'x') + "\"}\n");
    // Has no screen and is still accepted, whereas a missing action makes a line bad.
    append(R"({"time":2,"action":"tap","label":"ok"})" "\n");
    auto steps = source.poll();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].label, "ok");
}

}  // namespace
}  // namespace varnel
