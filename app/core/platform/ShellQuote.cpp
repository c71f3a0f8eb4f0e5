/*
 * Writes values as single-quoted shell words and checks identifiers byte by byte against lists of
 * allowed characters. The tests for letters and digits are spelled out in ASCII, so the locale has
 * no say and bytes from 0x80 up are refused. Nothing is kept between calls; a check only answers
 * yes or no, and the caller must drop a refused value itself.
 */
#include "core/platform/ShellQuote.h"

#include <algorithm>

namespace varnel {

namespace {
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Walks the text once with `at` as cursor, a "-" before each group but the first. For {8, 16} it
// moves 0, 8, 9, 25, and the last comparison refuses anything left over.
bool hexGroups(std::string_view text, std::initializer_list<std::size_t> lengths) {
    std::size_t at = 0;
    bool first = true;
    for (auto length : lengths) {
        if (!first) {
            if (at >= text.size() || text[at] != '-') return false;
            ++at;
        }
        first = false;
        // Comes before the iterators below, which must not be formed past the end.
        if (text.size() < at + length) return false;
        if (!std::all_of(text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(at + length), isHexDigit))
            return false;
        at += length;
    }
    return at == text.size();
}
}  // namespace

std::string shq(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the word is closed, a quote added
            // and the word reopened: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

bool isValidUdid(std::string_view text) { return hexGroups(text, {8, 4, 4, 4, 12}) || hexGroups(text, {8, 16}); }

bool isValidBundleId(std::string_view text) {
    if (text.empty() || text.size() > 255 || text.front() == '.') return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || c == '.'; });
}

bool isValidPackageName(std::string_view text) {
    if (text.empty() || text.size() > 255) return false;
    std::size_t segments = 0;
    std::size_t start = 0;
    // With `<=` a trailing dot still yields a last, empty segment, which is refused: for "com."
    // `start` reaches 4, the size.
    while (start <= text.size()) {
        auto end = text.find('.', start);
        if (end == std::string_view::npos) end = text.size();
        auto segment = text.substr(start, end - start);
        if (segment.empty() || !isAsciiLetter(segment.front())) return false;
        if (!std::all_of(segment.begin(), segment.end(),
                         [](char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '_'; }))
            return false;
        ++segments;
        start = end + 1;
    }
    return segments >= 2;
}

bool isValidSerial(std::string_view text) {
    // A leading "-" would let the serial be read as an option.
    if (text.empty() || text.size() > 128 || text.front() == '-') return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == ':' || c == '_' || c == '-';
    });
}

}  // namespace varnel
