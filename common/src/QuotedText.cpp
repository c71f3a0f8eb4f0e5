/*
 * Turns control characters in text into visible escapes, either inside a double-quoted literal or
 * in otherwise unchanged text. Both forms share one helper for C0 controls and DEL, so these look
 * the same in either. Only the unquoted form also escapes the two-byte C1 controls.
 */
#include "common/QuotedText.h"

#include <fmt/format.h>

namespace tessik {

namespace {

bool isC0OrDelete(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The escape of a C0 control or DEL.
void appendEscaped(std::string& out, unsigned char c) {
    switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default: out += fmt::format("\\u{{{:x}}}", c);
    }
}

}  // namespace

std::string quotedLiteral(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\'': out += "\\'"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (isC0OrDelete(static_cast<unsigned char>(c)))
                    appendEscaped(out, static_cast<unsigned char>(c));
                else
                    out += c;
        }
    }
    return out + "\"";
}

std::string withControlsEscaped(std::string_view text, LineFeeds lineFeeds) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Tabs always stay and line feeds stay on request, but a carriage return is always
        // escaped.
        bool kept = c == '\t' || (c == '\n' && lineFeeds == LineFeeds::kept);
        if (!kept && isC0OrDelete(c)) {
            appendEscaped(out, c);
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // U+0080 to U+009F in UTF-8: a terminal may take U+009B for the start of a sequence.
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace tessik
