#pragma once

// Cutting UTF-8 text by user-perceived characters (grapheme clusters), so a cut never
// splits an accented letter or an emoji. "N characters" anywhere in the system means these.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessik {

// The first `count` characters of `text` (all of it when it is shorter).
std::string firstCharacters(std::string_view text, std::size_t count);
// The last `count` characters of `text` (all of it when it is shorter).
std::string lastCharacters(std::string_view text, std::size_t count);
// Every character of `text` in order; its size is the number of characters.
std::vector<std::string> splitCharacters(std::string_view text);
// The number of characters of `text`.
std::size_t characterCount(std::string_view text);
// Whether the ASCII byte at `at` of `text` is a character of its own: no mark or joiner
// after it and no prepended sign before it makes it part of a larger one. Looks at its two
// neighbours only, so a scan over the bytes of a long text can ask it where it must.
bool isCharacterOfItsOwn(std::string_view text, std::size_t at);

}  // namespace tessik
