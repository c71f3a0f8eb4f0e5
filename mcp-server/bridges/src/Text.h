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

// The first `count` user-perceived characters (grapheme clusters) of UTF-8 text, and
// whether anything was left out.
struct CharacterPrefix {
    std::string text;
    bool wasCut = false;
};
CharacterPrefix firstCharacters(std::string_view text, std::size_t count);

}  // namespace tessik::bridges
