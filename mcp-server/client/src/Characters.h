#pragma once

// Cutting UTF-8 text by user-perceived characters (grapheme clusters), so a cut never
// splits an accented letter or an emoji.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessik::client {

std::string firstCharacters(std::string_view text, std::size_t count);
std::string lastCharacters(std::string_view text, std::size_t count);

}  // namespace tessik::client
