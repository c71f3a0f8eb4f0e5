#pragma once

// Small text helpers the tool answers share: Unicode case folding for the "contains,
// ignoring case" tests, short record identifiers, line joining and body text.

#include "common/Base64.h"
#include "common/Lines.h"
#include "common/Text.h"
#include "common/Uuid.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::mcp::tools {

// `part` occurs in `text` after lower-casing both; the empty part occurs in every text.
bool containsIgnoringCase(std::string_view text, std::string_view part);
// Equal after upper-casing both (HTTP methods).
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The first 8 characters of the identifier's canonical upper-case text.
std::string shortId(const Uuid& id);

// "No <what> matching <filters>.", the filters joined by " + ".
std::string noneMatching(std::string_view what, const std::vector<std::string>& filters);

// The bytes as text when they are valid UTF-8; none when absent or not UTF-8.
std::optional<std::string> utf8Text(const std::optional<Bytes>& bytes);

// Seconds as whole milliseconds, to the nearest ("%.0f"); "?" when not a finite number.
std::string roundedMilliseconds(double seconds);

// What a command's tool says when the app did not report the command's effect in time:
// "<asked>, but the app did not confirm it within <n> s".
std::string notConfirmed(std::string_view asked, std::chrono::milliseconds waited);

// Why a listing's `limit` cannot list anything ("Error: limit must be 1 or more"); none for
// a limit of 1 or more.
std::optional<std::string> limitProblem(std::int64_t limit);

// An ICU regular expression from outside. Each search stops after about `timeLimit`; a
// pattern that is not valid, or a search that runs out of time, finds nothing.
class TimedPattern {
public:
    TimedPattern(std::string_view pattern, std::chrono::milliseconds timeLimit);
    ~TimedPattern();
    TimedPattern(const TimedPattern&) = delete;
    TimedPattern& operator=(const TimedPattern&) = delete;

    // Whether the pattern is found anywhere in `text`.
    bool finds(std::string_view text) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
    std::chrono::milliseconds timeLimit_;
};

// The first record whose identifier text begins with `prefix` (case respected); the empty
// prefix selects the first record.
template <typename Record>
const Record* findByIdPrefix(const std::vector<Record>& records, std::string_view prefix) {
    for (const auto& record : records)
        if (record.id.toString().starts_with(prefix)) return &record;
    return nullptr;
}

// The last `limit` items, newest (last) first; none for a limit of zero or less.
template <typename T>
std::vector<T> lastNewestFirst(const std::vector<T>& items, std::int64_t limit) {
    if (limit <= 0) return {};
    auto count = std::min<std::size_t>(items.size(), static_cast<std::uint64_t>(limit));
    return {items.rbegin(), items.rbegin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace tessik::mcp::tools
