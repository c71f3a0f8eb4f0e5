#pragma once

// Lines of standard input, read from a descriptor whether or not the parent left it
// non-blocking, with a bound on the memory one line may take.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tessik::mcp {

// The longest line read whole: the companion frame limit.
inline constexpr std::size_t kMaxInputLineSize = 50'000'000;

struct InputLine {
    // Without its line feed (and carriage return); empty when `tooLong`.
    std::string text;
    // The line ran past the limit: its bytes were dropped up to its line feed.
    bool tooLong = false;

    bool operator==(const InputLine&) const = default;
};

// Cuts a byte stream into lines. Keeps at most `maxLineSize` bytes of an unfinished line;
// the rest of a longer one is skipped as it arrives.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t maxLineSize = kMaxInputLineSize) : maxLineSize_(maxLineSize) {}

    void append(std::string_view bytes);
    // The next complete line, oldest first.
    std::optional<InputLine> next();
    // At end of input: the last line when it had no line feed.
    std::optional<InputLine> finish();

private:
    void completeLine();

    std::size_t maxLineSize_;
    std::string current_;
    bool skipping_ = false;
    std::deque<InputLine> complete_;
};

// Reads lines from `fd`. A descriptor set non-blocking is waited on, never taken for
// the end of input.
class InputLineReader {
public:
    explicit InputLineReader(int fd, std::size_t maxLineSize = kMaxInputLineSize) : fd_(fd), splitter_(maxLineSize) {}

    // The next line; absent at end of input or when reading fails.
    std::optional<InputLine> next();

private:
    int fd_;
    LineSplitter splitter_;
    bool ended_ = false;
};

}  // namespace tessik::mcp
