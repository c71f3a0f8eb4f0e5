#include "network/UrlPattern.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace tessik::probe {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

std::string upperCased(std::string_view text) {
    std::string result;
    unicode(text).toUpper(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

RequestKey::RequestKey(std::string url, std::string_view method) : url_(std::move(url)), method_(upperCased(method)) {}

RequestKey::~RequestKey() = default;

const icu::UnicodeString& RequestKey::unicodeUrl() const {
    if (!unicodeUrl_) unicodeUrl_ = std::make_unique<icu::UnicodeString>(unicode(url_));
    return *unicodeUrl_;
}

UrlPattern::UrlPattern(std::string pattern, std::string mode, std::optional<std::string> httpMethod)
    : pattern_(std::move(pattern)),
      mode_(mode == "prefix" ? Mode::Prefix : mode == "regex" ? Mode::Regex : Mode::Contains) {
    if (httpMethod && !httpMethod->empty()) upperMethod_ = upperCased(*httpMethod);
    if (mode_ == Mode::Regex) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where;
        std::shared_ptr<const icu::RegexPattern> compiled(icu::RegexPattern::compile(unicode(pattern_), 0, where, status));
        if (U_SUCCESS(status) && compiled) {
            regex_ = std::move(compiled);
        } else {
            usable_ = false;
        }
    }
}

bool UrlPattern::matches(const RequestKey& request) const {
    if (upperMethod_ && *upperMethod_ != request.method()) return false;
    switch (mode_) {
    case Mode::Prefix:
        return request.url().starts_with(pattern_);
    case Mode::Contains:
        return request.url().find(pattern_) != std::string::npos;
    case Mode::Regex: {
        if (!regex_) return false;
        UErrorCode status = U_ZERO_ERROR;
        // A matcher per match: the compiled pattern is shared between threads, a matcher is not.
        std::unique_ptr<icu::RegexMatcher> matcher(regex_->matcher(request.unicodeUrl(), status));
        if (U_FAILURE(status)) return false;
        matcher->setTimeLimit(kRegexTimeLimit, status);
        bool found = matcher->find(status);
        // A match that ran out of time or stack is no match.
        return U_SUCCESS(status) && found;
    }
    }
    return false;
}

}  // namespace tessik::probe
