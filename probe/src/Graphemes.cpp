/*
 * Cuts text by walking ICU's character boundaries over a UTF-16 copy, then converts the kept part
 * back to UTF-8.
 */
#include "Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace tessik::probe {

std::string truncateCharacters(std::string_view text, std::size_t limit, std::string_view ellipsis) {
    // No text of at most `limit` bytes can have more than `limit` characters.
    if (text.size() <= limit) return std::string(text);

    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return std::string(text);
    // The iterator refers to `unicode`, which must stay alive and unchanged during the walk.
    breaks->setText(unicode);

    std::size_t count = 0;
    int32_t cut = 0;
    for (int32_t boundary = breaks->next(); boundary != icu::BreakIterator::DONE; boundary = breaks->next()) {
        ++count;
        if (count == limit) cut = boundary;
        // Cuts only once a character beyond the limit is seen: with limit 3, "abcde" sets `cut` to
        // 3 and gives "abc...", while limit 0 leaves just the ellipsis.
        if (count > limit) {
            std::string result;
            unicode.tempSubString(0, cut).toUTF8String(result);
            result += ellipsis;
            return result;
        }
    }
    return std::string(text);
}

}  // namespace tessik::probe
