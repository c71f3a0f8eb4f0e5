#include "common/Characters.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace tessik {

namespace {

// A character-boundary walker over UTF-8 text; ICU reads the text where the walk goes,
// so a cut costs what it keeps, not the whole text.
class Boundaries {
public:
    explicit Boundaries(std::string_view text)
        : utext_(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status_), &utext_close),
          breaks_(ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status_), &ubrk_close) {
        if (U_SUCCESS(status_)) ubrk_setUText(breaks_.get(), utext_.get(), &status_);
    }
    bool ok() const { return U_SUCCESS(status_); }

    // The offset `count` characters after the start, or none when the text is that short.
    std::optional<std::size_t> afterFirst(std::size_t count) {
        return walk(ubrk_first(breaks_.get()), count, ubrk_next);
    }
    // The offset `count` characters before the end, or none when the text is that short.
    std::optional<std::size_t> beforeLast(std::size_t count) {
        return walk(ubrk_last(breaks_.get()), count, ubrk_previous);
    }
    // The boundary after the last one found, or none at the end.
    std::optional<std::size_t> next() { return walk(ubrk_next(breaks_.get()), 0, ubrk_next); }

private:
    std::optional<std::size_t> walk(int32_t at, std::size_t count, int32_t (*step)(UBreakIterator*)) {
        for (std::size_t i = 0; i < count && at != UBRK_DONE; ++i) at = step(breaks_.get());
        if (at == UBRK_DONE) return std::nullopt;
        return static_cast<std::size_t>(at);
    }

    UErrorCode status_ = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext_;
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks_;
};

}  // namespace

std::string firstCharacters(std::string_view text, std::size_t count) {
    if (text.size() <= count) return std::string(text);  // fewer bytes than characters asked
    Boundaries boundaries(text);
    if (!boundaries.ok()) return std::string(text);
    return std::string(text.substr(0, boundaries.afterFirst(count).value_or(text.size())));
}

std::string lastCharacters(std::string_view text, std::size_t count) {
    if (text.size() <= count) return std::string(text);
    Boundaries boundaries(text);
    if (!boundaries.ok()) return std::string(text);
    return std::string(text.substr(boundaries.beforeLast(count).value_or(0)));
}

std::vector<std::string> splitCharacters(std::string_view text) {
    if (text.empty()) return {};
    Boundaries boundaries(text);
    if (!boundaries.ok()) return {std::string(text)};
    std::vector<std::string> characters;
    std::size_t start = boundaries.afterFirst(0).value_or(0);
    while (auto end = boundaries.next()) {
        characters.emplace_back(text.substr(start, *end - start));
        start = *end;
    }
    return characters;
}

std::size_t characterCount(std::string_view text) {
    if (text.empty()) return 0;
    Boundaries boundaries(text);
    if (!boundaries.ok()) return text.size();
    std::size_t count = 0;
    boundaries.afterFirst(0);
    while (boundaries.next()) ++count;
    return count;
}

namespace {

// ICU's UTF-8 macros cast in the C style.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
// The code point whose last byte is just before `end`; U+FFFD where the bytes are no UTF-8.
UChar32 codePointBefore(const std::uint8_t* bytes, std::int32_t end) {
    UChar32 c = 0;
    U8_PREV_OR_FFFD(bytes, 0, end, c);
    return c;
}
// The code point that starts at `bytes`; U+FFFD where the bytes are no UTF-8.
UChar32 codePointAt(const std::uint8_t* bytes, std::int32_t length) {
    std::int32_t at = 0;
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(bytes, at, length, c);
    return c;
}
#pragma GCC diagnostic pop

}  // namespace

bool isCharacterOfItsOwn(std::string_view text, std::size_t at) {
    // Only a prepended sign before it, or an extending mark, a joiner or a spacing mark after
    // it, joins a character to its neighbour here; no ASCII character is one of those.
    constexpr std::size_t kLongest = 4;  // bytes of one code point
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (at > 0 && bytes[at - 1] >= 0x80) {
        std::size_t from = at - std::min(at, kLongest);
        auto before = codePointBefore(bytes + from, static_cast<std::int32_t>(at - from));
        if (u_getIntPropertyValue(before, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND) return false;
    }
    if (at + 1 < text.size() && bytes[at + 1] >= 0x80) {
        auto after = codePointAt(bytes + at + 1, static_cast<std::int32_t>(std::min(text.size() - at - 1, kLongest)));
        switch (u_getIntPropertyValue(after, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
            case U_GCB_EXTEND:
            case U_GCB_ZWJ:
            case U_GCB_SPACING_MARK: return false;
            default: break;
        }
    }
    return true;
}

}  // namespace tessik
