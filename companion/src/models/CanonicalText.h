#pragma once

#include <string>
#include <string_view>

namespace tessik::companion {

// The text in Unicode normalization form C, so canonically equivalent texts ("é" as one
// code point or as "e" and a combining accent) become the same bytes. Text that is not
// valid UTF-8 is returned unchanged: it is only ever equal to itself.
std::string canonicalText(std::string_view text);

// Equality of texts as Unicode text: canonically equivalent texts are equal.
bool canonicallyEqual(std::string_view a, std::string_view b);

}  // namespace tessik::companion
