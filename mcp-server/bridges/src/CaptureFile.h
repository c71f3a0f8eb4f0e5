#pragma once

// Tolerant reading of the capture script's JSON: a member that is missing, null or of
// another type than expected counts as absent, never as an error.

#include "common/JsonCoding.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessik::bridges::capture {

using Json = json::Json;

// The top-level object of a JSON file; none when unreadable, larger than 50,000,000 bytes,
// not JSON (nesting included) or not an object.
std::optional<Json> readObject(const std::filesystem::path& file);

std::optional<std::string> text(const Json& object, const char* key);
std::optional<bool> boolean(const Json& object, const char* key);
// A number with an integral value that fits 64 bits (12.0 counts, 12.5 does not).
std::optional<std::int64_t> integer(const Json& object, const char* key);
// An array whose every element is an object.
std::optional<std::vector<Json>> objectArray(const Json& object, const char* key);
// An object whose every value is text, sorted by name.
std::optional<std::map<std::string, std::string>> textMap(const Json& object, const char* key);

}  // namespace tessik::bridges::capture
