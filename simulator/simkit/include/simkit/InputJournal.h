#pragma once

#include "simkit/Geometry.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace simkit {

// The environment variable that names the device's input journal. The stand-in `xcrun simctl
// launch` sets it to input-journal.jsonl in the device's state folder.
inline constexpr char kInputJournalVariable[] = "SIMKIT_INPUT_JOURNAL";

// A label or typed text longer than this is cut (at a character boundary) in the journal.
inline constexpr std::size_t kMaxJournalTextBytes = 1024;

// The name of the screen the app shows, as an observer inside the app (the probe's screen
// tracker) reports it; "Unknown" until one does.
void reportScreenName(std::string name);
std::string currentScreenName();

// Every tap, swipe, text input and long press the device performs, one JSON line each:
// {"time": seconds since 1970, "screen", "action", "label"?, "x"?, "y"?}. The file is the
// user's alone (0600) and only ever appended to.
class InputJournal {
public:
    explicit InputJournal(std::string path) : path_(std::move(path)) {}
    // The journal named by SIMKIT_INPUT_JOURNAL; none when it is not set.
    static std::shared_ptr<InputJournal> fromEnvironment();

    void record(const std::string& screen, const std::string& action, const std::optional<std::string>& label,
        std::optional<Point> point);

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::mutex mutex_;
};

}  // namespace simkit
