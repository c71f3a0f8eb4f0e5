#include "UpperCased.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tessik::probe {

std::string upperCased(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string result;
    unicode.toUpper(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

}  // namespace tessik::probe
