#pragma once

// Cutting a text into its lines without copying it.

#include <string>
#include <string_view>
#include <vector>

namespace tessik {

// The text cut at every line feed; an empty text is one empty line.
std::vector<std::string_view> splitLines(std::string_view text);

// The lines joined by line feeds, none after the last.
std::string joinLines(const std::vector<std::string>& lines);

}  // namespace tessik
