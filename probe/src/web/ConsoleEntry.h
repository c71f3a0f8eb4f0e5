#pragma once

// One call of a web page's console as the probe keeps it, and how a posted message body
// becomes one. Pages are outside input: the texts are cut to a bound.

#include "common/JsonCoding.h"

#include <cstddef>
#include <optional>
#include <string>

namespace tessik::probe {

struct ConsoleEntry {
    // Seconds since 1970-01-01 00:00:00 UTC, fractions kept.
    double timestamp = 0;
    std::string level;
    std::string message;
    std::optional<std::string> url;
};

// Longer texts are cut at a character boundary, so 200 entries stay a few megabytes.
inline constexpr std::size_t kConsoleTextLimit = 16 * 1024;

// The entry a message body makes, or none when it is not an object with a text "level" and
// a text "message". "url" counts when it is a text; "timestamp" when it is a number, else
// `now` stands in.
std::optional<ConsoleEntry> consoleEntryFrom(const json::Json& body, double now);

}  // namespace tessik::probe
