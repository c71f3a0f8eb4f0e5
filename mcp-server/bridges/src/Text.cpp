#include "Text.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

namespace tessik::bridges {

std::string trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\v\f";
    auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(kSpace);
    return std::string(text.substr(first, last - first + 1));
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

CharacterPrefix firstCharacters(std::string_view text, std::size_t count) {
    // Every grapheme cluster has at least one byte, so short texts need no segmentation.
    if (text.size() <= count) return {std::string(text), false};

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), &utext_close);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status), &ubrk_close);
    if (U_FAILURE(status)) return {std::string(text.substr(0, count)), true};
    ubrk_setUText(breaks.get(), utext.get(), &status);
    if (U_FAILURE(status)) return {std::string(text.substr(0, count)), true};

    int32_t boundary = ubrk_first(breaks.get());
    for (std::size_t taken = 0; taken < count; ++taken) {
        int32_t next = ubrk_next(breaks.get());
        if (next == UBRK_DONE) return {std::string(text), false};
        boundary = next;
    }
    auto end = static_cast<std::size_t>(boundary);
    return {std::string(text.substr(0, end)), end < text.size()};
}

}  // namespace tessik::bridges
