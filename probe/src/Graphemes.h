#pragma once

// Counting user-perceived characters (extended grapheme clusters), so a cut never splits
// an accent from its letter or an emoji sequence.

#include <string>
#include <string_view>

namespace tessik::probe {

// The first `limit` characters of UTF-8 `text`, then `ellipsis`, when `text` has more
// than `limit` characters; `text` unchanged otherwise.
std::string truncateCharacters(std::string_view text, std::size_t limit, std::string_view ellipsis = "...");

}  // namespace tessik::probe
