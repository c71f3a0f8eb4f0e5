#pragma once

// The flow recorder's view state and rules: the user names a flow, starts, acts on the app,
// stops and saves the steps as a "recorded" test case. Steps come from the selected device's
// step source, polled on the recorder's one-second tick, which also redraws the clock. With no
// source Start is off and says why; the tick ends with the drawer as with Stop.

#include "core/devices/StepSource.h"
#include "core/model/DsColor.h"
#include "core/model/LibraryRecords.h"
#include "core/platform/Executor.h"
#include "core/platform/Signal.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

enum class RecorderState { idle, recording, stoppedWithSteps };

inline constexpr char kRecordedTag[] = "recorded";
inline constexpr char kReplayPromptPrefix[] = "Replay recorded flow: ";
inline constexpr char kNoStepsCaptured[] = "No steps were captured";
inline constexpr char kNoStepSourceReason[] = "Recording captures steps on a simulator; select one to record";

// The symbol and colour of a step's action (exact, case-sensitive; others get the fallback).
std::string iconForAction(const std::string& action);
DsColor colorForAction(const std::string& action);
// What a step row shows under the action: the label in quotes, else "(x, y)" with the
// fraction dropped, else nothing.
std::string stepDetail(const RecordingStep& step);
// "%02d:%02d" of the whole seconds since `start`; "00:00" without a start.
std::string elapsedString(std::optional<Executor::Clock::time_point> start, Executor::Clock::time_point now);

class FlowRecorder {
public:
    struct Services {
        Executor& executor;
        // The source of the selected device, none when it has none.
        std::function<std::unique_ptr<StepSource>()> stepSource;
        std::function<void(const SavedTestCase&)> save;
    };

    explicit FlowRecorder(Services services);
    ~FlowRecorder();
    FlowRecorder(const FlowRecorder&) = delete;
    FlowRecorder& operator=(const FlowRecorder&) = delete;

    RecorderState state() const;
    bool isRecording() const { return isRecording_; }
    const std::string& recordingName() const { return recordingName_; }
    const std::vector<RecordingStep>& liveSteps() const { return liveSteps_; }
    std::string elapsedString() const;
    // Start needs a name that is not blank (spaces and tabs) and a step source.
    bool canStart() const;
    // Why Start is off for want of a source; empty when a source is there.
    const std::string& startBlockedReason() const { return blockedReason_; }
    // Shown after a Stop at which no step had arrived, until the next edit or Start.
    const std::string& notice() const { return notice_; }

    void setRecordingName(std::string name);
    // Asks the selected device for its source again (the device changed, the drawer opened).
    void refreshSource();
    void startRecording();
    void stopRecording();
    void discard();
    void saveRecording();
    // The drawer closed: a running recording stops with its steps kept.
    void close();

    // The state, the steps or the clock changed.
    Signal<> changed;

private:
    void tick();
    void stopTimer();

    Services services_;
    bool isRecording_ = false;
    std::string recordingName_;
    std::vector<RecordingStep> liveSteps_;
    std::optional<Executor::Clock::time_point> recordingStartTime_;
    std::optional<TimerId> pollingTimer_;
    std::unique_ptr<StepSource> source_;
    std::string blockedReason_;
    std::string notice_;
};

}  // namespace varnel
