#pragma once

#include <string>
#include <string_view>

namespace tessik {

// The text in double quotes as the Mac's dictionary descriptions print a string: a
// backslash before each backslash and quote, \n, \r, \t and \0 for those characters, and
// \u{<hex>} for the other control characters.
std::string quotedLiteral(std::string_view text);

}  // namespace tessik
