#pragma once

#include <string>
#include <string_view>

namespace tessik {

// The text in double quotes as the Mac's dictionary descriptions print a string: a
// backslash before each backslash and quote, \n, \r, \t and \0 for those characters, and
// \u{<hex>} for the other control characters.
std::string quotedLiteral(std::string_view text);

// Whether withControlsEscaped keeps line feeds, for output whose entries may span lines.
enum class LineFeeds { escaped, kept };

// Outside text made fit for one line of our own logs: each control character written as
// quotedLiteral writes it (\n, \r, \0, \u{1b}, also the C1 controls U+0080 to U+009F), tabs
// kept, everything else unchanged. It can then neither end the line nor drive a terminal.
std::string withControlsEscaped(std::string_view text, LineFeeds lineFeeds = LineFeeds::escaped);

}  // namespace tessik
