#pragma once

// Turning the app's standard-error bytes into log lines and log lines into level,
// category and message. Plain text work, no I/O.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessik::probe {

struct ParsedLogLine {
    std::string level;  // "DEBUG", "INFO", "WARN" or "ERROR"
    std::string category;
    std::string message;

    bool operator==(const ParsedLogLine&) const = default;
};

// The level of an upper-cased level word; any word outside the table is "DEBUG".
std::string normalizeLevel(std::string_view upperCasedWord);

// "[LEVEL] category: message", else "[LEVEL] message" (category "app"), else the whole
// line at "DEBUG" in "app". The match may start anywhere; text before it is not kept.
ParsedLogLine parseLogLine(std::string_view line);

// Whether a line becomes a log entry: valid UTF-8, not empty, and not one of the probe's
// own tagged lines.
bool isRecordableLine(std::string_view line);

// Cuts a byte stream into lines at each line feed. Every line completed by a read comes
// out whole, however long; what is left for the next read is capped: a partial line longer
// than the cap is discarded together with the rest of that line, up to its line feed, so
// its tail never comes out as a bogus line of its own.
class LineSplitter {
public:
    static constexpr std::size_t kMaxPartialLine = 65'536;

    explicit LineSplitter(std::size_t maxPartialLine = kMaxPartialLine) : maxPartialLine_(maxPartialLine) {}

    // Calls `onLine` for every line completed by `bytes` (one read), without its line feed.
    void append(std::string_view bytes, const std::function<void(std::string_view)>& onLine);

    std::size_t bufferedSize() const { return buffer_.size(); }

private:
    std::size_t maxPartialLine_;
    std::string buffer_;
    bool discarding_ = false;
};

}  // namespace tessik::probe
