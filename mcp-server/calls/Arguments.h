#pragma once

#include "common/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessik::mcp {

// The arguments of one tool call, read by name and kind. A value of another JSON type
// than the kind asked for counts as absent, so the tool takes its own default.
class Arguments {
public:
    Arguments() = default;
    // Anything but a JSON object reads as no arguments at all.
    explicit Arguments(json::Json object);

    // A JSON string.
    std::optional<std::string> text(std::string_view key) const;
    // A JSON number with a whole value that fits 64 signed bits (10.0 reads as 10).
    std::optional<std::int64_t> integer(std::string_view key) const;
    // Any JSON number.
    std::optional<double> number(std::string_view key) const;
    // true or false.
    std::optional<bool> boolean(std::string_view key) const;

    // Whether the key is there at all, whatever its value.
    bool contains(std::string_view key) const;
    // The whole argument object.
    const json::Json& json() const { return object_; }

private:
    const json::Json* find(std::string_view key) const;

    json::Json object_ = json::Json::object();
};

}  // namespace tessik::mcp
