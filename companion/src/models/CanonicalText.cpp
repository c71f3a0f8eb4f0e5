/*
 * Normalizes UTF-8 text with ICU and compares texts in that normalized form. Text beyond ASCII is
 * converted to UTF-16, normalized and converted back. If ICU reports a failure on the way, the
 * caller gets the input bytes back.
 */
#include "CanonicalText.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>

namespace tessik::companion {

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string canonicalText(std::string_view text) {
    // ASCII is already in every normalization form; most texts take this way.
    if (isAscii(text) || text.size() > INT32_MAX / 2) return std::string(text);

    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    // The call above only measures. With no buffer to write to, ICU reports an overflow along with
    // the needed length, so that status is expected here and only other failures end the work.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::string(text);
    icu::UnicodeString utf16;
    // ICU functions return at once when they are passed a failure status, so the overflow has to
    // be cleared before the real conversion.
    status = U_ZERO_ERROR;
    u_strFromUTF8(utf16.getBuffer(length), length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    // getBuffer leaves the string open for writing; it must be released with its final length
    // before it is used again.
    utf16.releaseBuffer(U_SUCCESS(status) ? length : 0);
    if (U_FAILURE(status)) return std::string(text);

    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString normalized = nfc->normalize(utf16, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Two ASCII texts that differ in bytes cannot be canonically equivalent, so normalizing is
    // skipped.
    if (isAscii(a) && isAscii(b)) return false;
    return canonicalText(a) == canonicalText(b);
}

}  // namespace tessik::companion
