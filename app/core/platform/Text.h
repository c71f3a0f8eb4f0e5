#pragma once

// Small text helpers for reading outside tools' answers.

#include <string>
#include <string_view>

namespace varnel {

// Without white space and line breaks at both ends.
std::string trimmed(std::string_view text);

// Well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text);

}  // namespace varnel
