#pragma once

// Where the flow recorder's steps come from: the user's own actions on the device under
// test. The stand-in simulator journals every tap, swipe, text input and long press it
// performs as a JSON line in input-journal.jsonl of its state folder; the simulator's source
// reads what was appended after the recording started. Other devices have no source.

#include "common/Date.h"
#include "common/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

struct DetectedDevice;

struct RecordingStep {
    struct Coordinates {
        double x = 0;
        double y = 0;
        bool operator==(const Coordinates&) const = default;
    };

    tessik::Uuid id;
    tessik::Date timestamp;
    std::string screen;
    std::string action;  // "tap", "swipe", "type_text", "longPress", or anything else
    std::optional<std::string> label;
    std::optional<Coordinates> coordinates;
};

class StepSource {
public:
    virtual ~StepSource() = default;
    // Only actions after this moment are read.
    virtual void start() = 0;
    // The steps that arrived since the last poll, in order.
    virtual std::vector<RecordingStep> poll() = 0;
};

// A journal line longer than this is skipped; the simulator writes far shorter ones.
inline constexpr std::size_t kMaxJournalLineBytes = 16 * 1024;
// One poll reads at most this much; the rest waits for the next tick.
inline constexpr std::size_t kMaxJournalReadBytes = 1024 * 1024;

// One journal line: {"time": seconds since 1970, "screen", "action", "label"?, "x"?, "y"?}.
// Nothing for a line that is not such an object.
std::optional<RecordingStep> parseJournalLine(std::string_view line);

class SimulatorStepSource final : public StepSource {
public:
    explicit SimulatorStepSource(std::filesystem::path journal);
    // $SIMKIT_STATE_DIR (else $HOME/.simkit) /input-journal.jsonl.
    static std::filesystem::path defaultJournal();

    void start() override;
    std::vector<RecordingStep> poll() override;

private:
    std::filesystem::path journal_;
    std::uintmax_t offset_ = 0;
};

// The source for a device, or none when its actions cannot be captured.
std::unique_ptr<StepSource> stepSourceFor(const DetectedDevice& device);

}  // namespace varnel
