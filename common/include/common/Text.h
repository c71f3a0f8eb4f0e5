#pragma once

// Small text helpers every deliverable shares: trimming, case and UTF-8 checks for the
// answers of outside tools and for our own ASCII fragments.

#include <string>
#include <string_view>
#include <vector>

namespace tessik {

// Without white space and line breaks at both ends.
std::string trimmed(std::string_view text);
// Without spaces and tabs at both ends (line breaks kept).
std::string_view trimmedSpacesAndTabs(std::string_view text);

// With A-Z as a-z (or a-z as A-Z) and every other byte kept: for matching our own ASCII
// fragments (methods, schemes, header names, tool names), never the user's words.
std::string asciiLowercased(std::string_view text);
std::string asciiUppercased(std::string_view text);
// The same text but for the case of A-Z.
bool asciiEqualIgnoringCase(std::string_view a, std::string_view b);
// Unicode's case mapping without a locale's special rules: for the user's words. Invalid
// UTF-8 sequences become U+FFFD.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// Well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text);

// Every `from` replaced by `to`, left to right.
std::string replacedAll(std::string text, std::string_view from, std::string_view to);
// The parts with `separator` between them.
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace tessik
