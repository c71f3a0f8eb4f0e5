#pragma once

// Small text helpers for reading outside tools' answers.

#include <cstddef>
#include <string>
#include <string_view>

namespace varnel {

// Without white space and line breaks at both ends.
std::string trimmed(std::string_view text);
// Without spaces and tabs at both ends (line breaks kept).
std::string_view trimmedSpacesAndTabs(std::string_view text);

// With A-Z as a-z and every other byte kept: for matching our own ASCII fragments.
std::string asciiLowercased(std::string_view text);
// Every `from` replaced by `to`, left to right.
std::string replacedAll(std::string text, std::string_view from, std::string_view to);

// Well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text);

// JSON nesting of `text` (arrays and objects, strings skipped) stays within `limit`, so a
// reader may hand it to the parser. Readers of outside JSON use 512.
inline constexpr std::size_t kMaxJsonDepth = 512;
bool isJsonNestingWithin(std::string_view text, std::size_t limit = kMaxJsonDepth);

}  // namespace varnel
