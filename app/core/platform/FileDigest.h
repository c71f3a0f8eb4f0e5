#pragma once

// The SHA-256 sum of a file, as lower-case hexadecimal text.

#include <filesystem>
#include <optional>
#include <string>

namespace varnel {

// None when the file cannot be read.
std::optional<std::string> sha256Hex(const std::filesystem::path& file);

}  // namespace varnel
