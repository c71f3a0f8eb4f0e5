/*
 * Reads recorded user actions from a simulator's journal file, in which each line is one JSON
 * object. SimulatorStepSource keeps a byte offset: start() puts it at the current end of the file,
 * and each poll() reads from there, parses the complete lines and moves the offset past them.
 * Without start() the offset is 0, so the first poll begins with the oldest entries. The file is
 * opened anew for each read, so no handle is held between polls.
 */
#include "core/devices/StepSource.h"

#include "core/devices/DetectedDevice.h"

#include "common/JsonCoding.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace varnel {

namespace fs = std::filesystem;

namespace {

// A missing key and a value of another type both give nothing, so a wrongly typed optional field
// is dropped without losing the step.
std::optional<std::string> textField(const tessik::json::Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<double> numberField(const tessik::json::Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    double value = found->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<RecordingStep> parseJournalLine(std::string_view line) {
    if (line.size() > kMaxJournalLineBytes) return std::nullopt;
    auto json = tessik::json::parse(line);
    if (!json || !json->is_object()) return std::nullopt;
    auto action = textField(*json, "action");
    auto time = numberField(*json, "time");
    // Only the action and the time are required; a missing screen becomes an empty string further
    // down.
    if (!action || action->empty() || !time) return std::nullopt;
    RecordingStep step;
    // The id is made here and not read from the line, so parsing the same line twice gives two
    // different ids.
    step.id = tessik::Uuid::random();
    step.timestamp = tessik::Date::fromUnixSeconds(*time);
    step.screen = textField(*json, "screen").value_or("");
    step.action = std::move(*action);
    step.label = textField(*json, "label");
    auto x = numberField(*json, "x"), y = numberField(*json, "y");
    // A lone x or y is dropped: coordinates exist only as a pair.
    if (x && y) step.coordinates = RecordingStep::Coordinates{*x, *y};
    return step;
}

SimulatorStepSource::SimulatorStepSource(fs::path journal) : journal_(std::move(journal)) {}

fs::path SimulatorStepSource::defaultJournal() {
    fs::path root;
    // A variable that is set but empty counts as unset.
    if (const char* state = std::getenv("SIMKIT_STATE_DIR"); state && *state) {
        root = state;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        root = fs::path(home) / ".simkit";
    }
    return root / "input-journal.jsonl";
}

void SimulatorStepSource::start() {
    std::error_code error;
    auto size = fs::file_size(journal_, error);
    // A journal that does not exist yet counts as length 0, so one created after the start is read
    // from its first line.
    offset_ = error ? 0 : size;
}

std::vector<RecordingStep> SimulatorStepSource::poll() {
    std::vector<RecordingStep> steps;
    std::error_code error;
    auto size = fs::file_size(journal_, error);
    if (error) return steps;
    // A journal that was started afresh is read from its beginning.
    if (size < offset_) offset_ = 0;
    if (size == offset_) return steps;

    std::ifstream in(journal_, std::ios::binary);
    if (!in) return steps;
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string chunk(std::min<std::uintmax_t>(size - offset_, kMaxJournalReadBytes), '\0');
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // The read may return fewer bytes than the size asked for; cutting to gcount keeps the zero
    // filler out of the parser.
    chunk.resize(static_cast<std::size_t>(in.gcount()));

    // Only whole lines are taken; a line still being written waits for the next poll,
    // unless it is already past any line's bound.
    std::size_t consumed = 0;
    while (consumed < chunk.size()) {
        auto end = chunk.find('\n', consumed);
        if (end == std::string::npos) {
            if (chunk.size() - consumed > kMaxJournalLineBytes) consumed = chunk.size();
            break;
        }
        // A line that does not parse adds no step but is still consumed, so it cannot hold up the
        // lines after it.
        if (auto step = parseJournalLine(std::string_view(chunk).substr(consumed, end - consumed)))
            steps.push_back(std::move(*step));
        consumed = end + 1;
    }
    // With a 40-byte line, its newline and 10 bytes of the next line in the chunk, `consumed` is
    // 41; the 10 bytes are read again on the next poll.
    offset_ += consumed;
    return steps;
}

// Callers must expect null, which is the answer for an Android device.
std::unique_ptr<StepSource> stepSourceFor(const DetectedDevice& device) {
    if (device.isAndroid) return nullptr;
    return std::make_unique<SimulatorStepSource>(SimulatorStepSource::defaultJournal());
}

}  // namespace varnel
