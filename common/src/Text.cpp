/*
 * Helpers for trimming, changing case, comparing, checking, replacing and joining UTF-8 text. The
 * ASCII functions change only the letters A to Z or a to z, so multi-byte characters pass through
 * them intact. The general case functions use them for pure ASCII text and go through ICU's UTF-16
 * strings for the rest.
 */
#include "common/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tessik {
namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

icu::UnicodeString unicodeOf(std::string_view text) {
    // ICU replaces malformed sequences with U+FFFD, so invalid input does not come back byte for
    // byte.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8Of(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\v\f";
    auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(kSpace);
    // For "  ab " first is 2 and last is 3, so two characters are taken.
    return std::string(text.substr(first, last - first + 1));
}

// The result is a view into the argument's characters and must not outlive them.
std::string_view trimmedSpacesAndTabs(std::string_view text) {
    auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

std::string asciiLowercased(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

std::string asciiUppercased(std::string_view text) {
    std::string raised(text);
    for (char& c : raised)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return raised;
}

bool asciiEqualIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// ASCII needs no trip through UTF-16, and most text that reaches these is ASCII.
std::string lowercased(std::string_view text) {
    if (isAscii(text)) return asciiLowercased(text);
    return utf8Of(unicodeOf(text).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text) {
    if (isAscii(text)) return asciiUppercased(text);
    // The result can have more characters than the input: ß becomes SS.
    return utf8Of(unicodeOf(text).toUpper(icu::Locale::getRoot()));
}

bool isValidUtf8(std::string_view text) {
    auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    while (i < text.size()) {
        // Plain ASCII, eight bytes at a time.
        std::uint64_t word;
        // The bounds check comes before the copy, and memcpy allows any alignment. The mask tests
        // the top bit of all eight bytes at once.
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
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // After E0, a smaller second byte would be an overlong form; after ED, a larger one
            // would encode a surrogate, from U+D800 on.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // Likewise F0 excludes overlong forms, and F4 excludes values above U+10FFFF.
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid, and this check must precede the
        // reads below.
        if (i + length > text.size()) return false;
        if (byte(i + 1) < low || byte(i + 1) > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if ((byte(i + k) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position, and the loop might never end.
    if (from.empty()) return text;
    // The search resumes after the inserted text, so replacing "a" with "aa" in "aba" gives
    // "aabaa" and stops.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Empty parts keep their separators: "a", "" and "b" joined by "," give "a,,b".
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

}  // namespace tessik
