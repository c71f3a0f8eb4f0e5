#include "UpperCased.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tessik::probe {

std::string upperCased(std::string_view text) {
    // Methods and levels are ASCII: no need to go through Unicode for them.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string result(text);
        for (auto& c : result)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return result;
    }
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string result;
    unicode.toUpper(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

}  // namespace tessik::probe
