/*
 * Trims, lowercases and replaces text byte by byte, and checks outside text in one pass for
 * well-formed UTF-8 and for bounded JSON nesting. The functions are independent and keep no state.
 */
#include "core/platform/Text.h"

#include <cstdint>
#include <cstring>

namespace varnel {

std::string trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\v\f";
    auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(kSpace);
    return std::string(text.substr(first, last - first + 1));
}

bool isValidUtf8(std::string_view text) {
    auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        // Plain ASCII, eight bytes at a time.
        std::uint64_t word;
        // The mask tests the top bit of all eight bytes at once, in any byte order; memcpy allows
        // an unaligned start. A word with a non-ASCII byte falls through to the single-character
        // path, then the fast path is tried again.
        if (i + 8 <= text.size() && (std::memcpy(&word, text.data() + i, 8), (word & 0x8080808080808080ULL) == 0)) {
            i += 8;
            continue;
        }
        unsigned char lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Allowed ranges of the second byte per lead byte (RFC 3629 table).
        std::size_t length;
        // Four lead bytes narrow this range: E0 and F0 to shut out overlong forms, ED surrogates,
        // F4 values past U+10FFFF. So E0 80 80 is refused, as 0x80 is below 0xA0.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + length > text.size()) return false;
        if (byte(i + 1) < low || byte(i + 1) > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if ((byte(i + k) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// Counts depth only: bracket kinds are not matched and malformed text may pass, which is left to
// the parser. With a limit of 1, "[[" fails at its second bracket, while "[][]" passes.
bool isJsonNestingWithin(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                // The next character is skipped, so an escaped quote does not end the string and
                // brackets after it stay uncounted.
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

// The result points into the caller's text and is valid only as long as that is.
std::string_view trimmedSpacesAndTabs(std::string_view text) {
    auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string asciiLowercased(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
    // An empty `from` matches at every position, so the loop below would not end.
    if (from.empty()) return text;
    // The search goes on after the inserted text, so replacing "a" by "aa" ends too.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace varnel
