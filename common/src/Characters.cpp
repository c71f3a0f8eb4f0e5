#include "common/Characters.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>
#include <vector>

namespace tessik {

namespace {

// The byte offsets of every character boundary, both ends included; empty when ICU
// cannot read the text.
std::vector<std::size_t> boundaries(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), &utext_close);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status), &ubrk_close);
    if (U_FAILURE(status)) return {};
    ubrk_setUText(breaks.get(), utext.get(), &status);
    if (U_FAILURE(status)) return {};
    std::vector<std::size_t> offsets;
    for (int32_t at = ubrk_first(breaks.get()); at != UBRK_DONE; at = ubrk_next(breaks.get()))
        offsets.push_back(static_cast<std::size_t>(at));
    return offsets;
}

}  // namespace

std::string firstCharacters(std::string_view text, std::size_t count) {
    if (text.size() <= count) return std::string(text);  // fewer bytes than characters asked
    auto offsets = boundaries(text);
    if (offsets.size() <= count + 1) return std::string(text);
    return std::string(text.substr(0, offsets[count]));
}

std::string lastCharacters(std::string_view text, std::size_t count) {
    if (text.size() <= count) return std::string(text);
    auto offsets = boundaries(text);
    if (offsets.size() <= count + 1) return std::string(text);
    return std::string(text.substr(offsets[offsets.size() - 1 - count]));
}

std::vector<std::string> splitCharacters(std::string_view text) {
    std::vector<std::string> characters;
    if (text.empty()) return characters;
    auto offsets = boundaries(text);
    if (offsets.size() < 2) return {std::string(text)};
    for (std::size_t i = 1; i < offsets.size(); ++i)
        characters.emplace_back(text.substr(offsets[i - 1], offsets[i] - offsets[i - 1]));
    return characters;
}

}  // namespace tessik
