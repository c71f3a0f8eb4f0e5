#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::bridges {

// Without white space and line breaks at both ends.
std::string trimmed(std::string_view text);

// The lines joined by line feeds, none after the last.
std::string joinLines(const std::vector<std::string>& lines);

bool isValidUtf8(std::string_view text);

}  // namespace tessik::bridges
