/*
 * Records steps from a step source and turns them into a saved test case. Starting needs a source
 * and a name; a one-second timer then polls the source into liveSteps_, and stopping polls once
 * more before the timer goes. The stopped steps wait until they are saved, discarded or replaced
 * by a new recording. The free functions at the top give the icon, colour and text of a single
 * step and the clock.
 */
#include "core/drawers/FlowRecorder.h"

#include "common/Text.h"

#include <fmt/format.h>

#include <cmath>

namespace varnel {

namespace {

struct ActionLook {
    const char* action;
    const char* icon;
    DsColor color;
};

// Names are compared exactly, so the mixed spellings matter: "longPress" matches but "long_press"
// would get the fallback look.
constexpr ActionLook kActionLooks[] = {
    {"tap", "hand.tap.fill", DsColor::neonGreen},
    {"swipe", "hand.draw.fill", DsColor::neonBlue},
    {"type_text", "keyboard.fill", DsColor::neonPurple},
    {"longPress", "hand.point.up.braille.fill", DsColor::neonAmber},
};

const ActionLook* lookOf(const std::string& action) {
    for (const auto& look : kActionLooks)
        if (action == look.action) return &look;
    return nullptr;
}

std::string wholeNumber(double value) {
    // Converting NaN or infinity to an integer is undefined, so these are caught first.
    if (!std::isfinite(value)) return "?";
    return fmt::format("{}", static_cast<long long>(std::trunc(value)));
}

}  // namespace

std::string iconForAction(const std::string& action) {
    const auto* look = lookOf(action);
    return look ? look->icon : "circle.fill";
}

DsColor colorForAction(const std::string& action) {
    const auto* look = lookOf(action);
    return look ? look->color : DsColor::textTertiary;
}

// A label takes precedence over coordinates. Without one, a point at 120.7, 48.2 reads "(120,
// 48)", cut off rather than rounded.
std::string stepDetail(const RecordingStep& step) {
    if (step.label) return "\"" + *step.label + "\"";
    if (step.coordinates) return "(" + wholeNumber(step.coordinates->x) + ", " + wholeNumber(step.coordinates->y) + ")";
    return "";
}

std::string elapsedString(std::optional<Executor::Clock::time_point> start, Executor::Clock::time_point now) {
    if (!start) return "00:00";
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *start).count();
    if (seconds < 0) seconds = 0;
    // Minutes do not roll over into hours: 75 seconds give "01:15" and 3725 give "62:05".
    return fmt::format("{:02d}:{:02d}", seconds / 60, seconds % 60);
}

FlowRecorder::FlowRecorder(Services services) : services_(std::move(services)) { refreshSource(); }

// The timer's callback holds this, so it must be cancelled before the recorder goes.
FlowRecorder::~FlowRecorder() { stopTimer(); }

RecorderState FlowRecorder::state() const {
    if (isRecording_) return RecorderState::recording;
    return liveSteps_.empty() ? RecorderState::idle : RecorderState::stoppedWithSteps;
}

std::string FlowRecorder::elapsedString() const {
    // Qualified because the member of the same name hides the free function.
    return varnel::elapsedString(recordingStartTime_, services_.executor.now());
}

// A name of only spaces and tabs counts as empty.
bool FlowRecorder::canStart() const { return source_ && !tessik::trimmedSpacesAndTabs(recordingName_).empty(); }

void FlowRecorder::setRecordingName(std::string name) {
    if (name == recordingName_) return;
    recordingName_ = std::move(name);
    notice_.clear();
    changed.emit();
}

// Keeping the source fixed during a recording lets tick() and stopRecording() use source_ without
// a null check, as canStart() required one at the start.
void FlowRecorder::refreshSource() {
    if (isRecording_) return;
    source_ = services_.stepSource ? services_.stepSource() : nullptr;
    blockedReason_ = source_ ? "" : kNoStepSourceReason;
    changed.emit();
}

void FlowRecorder::startRecording() {
    if (isRecording_ || !canStart()) return;
    source_->start();
    isRecording_ = true;
    // Steps of an earlier recording that were not saved are dropped here.
    liveSteps_.clear();
    notice_.clear();
    recordingStartTime_ = services_.executor.now();
    pollingTimer_ = services_.executor.startRepeating(std::chrono::seconds(1), [this] { tick(); });
    changed.emit();
}

void FlowRecorder::tick() {
    if (!isRecording_) return;
    for (auto& step : source_->poll()) liveSteps_.push_back(std::move(step));
    // Also without steps: the clock moved.
    changed.emit();
}

void FlowRecorder::stopTimer() {
    if (!pollingTimer_) return;
    services_.executor.cancel(*pollingTimer_);
    pollingTimer_.reset();
}

void FlowRecorder::stopRecording() {
    if (!isRecording_) return;
    // What arrived up to the Stop counts.
    for (auto& step : source_->poll()) liveSteps_.push_back(std::move(step));
    isRecording_ = false;
    stopTimer();
    // Decided after the last poll, so a step that arrives just before the stop prevents the
    // notice.
    if (liveSteps_.empty()) notice_ = kNoStepsCaptured;
    changed.emit();
}

void FlowRecorder::close() { stopRecording(); }

void FlowRecorder::discard() {
    liveSteps_.clear();
    recordingName_.clear();
    notice_.clear();
    changed.emit();
}

// Copies each live step into the saved form, keeping order and leaving absent coordinates unset.
void FlowRecorder::saveRecording() {
    RecordedFlow flow;
    for (const auto& step : liveSteps_) {
        RecordedFlow::FlowStep saved;
        saved.screen = step.screen;
        saved.action = step.action;
        saved.label = step.label;
        if (step.coordinates)
            saved.coordinates = RecordedFlow::FlowStep::Coords{step.coordinates->x, step.coordinates->y};
        flow.steps.push_back(std::move(saved));
    }
    flow.recordedAt = tessik::Date::now();

    SavedTestCase testCase;
    testCase.id = tessik::Uuid::random();
    testCase.name = recordingName_;
    testCase.prompt = kReplayPromptPrefix + recordingName_;
    testCase.tags = {kRecordedTag};
    testCase.recordedFlow = std::move(flow);
    testCase.createdAt = tessik::Date::now();
    if (services_.save) services_.save(testCase);
    // Comes last because it clears the name and steps that the test case was built from.
    discard();
}

}  // namespace varnel
