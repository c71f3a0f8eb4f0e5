#include "network/UrlPattern.h"

#include "common/Text.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace tessik::probe {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

// Matchers not in use; a match takes one (or makes one) and gives it back.
class UrlPattern::Matchers {
public:
    std::unique_ptr<icu::RegexMatcher> take() {
        std::lock_guard lock(mutex_);
        if (idle_.empty()) return nullptr;
        auto matcher = std::move(idle_.back());
        idle_.pop_back();
        return matcher;
    }
    void giveBack(std::unique_ptr<icu::RegexMatcher> matcher) {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(matcher));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<icu::RegexMatcher>> idle_;
};

RequestKey::RequestKey(std::string url, std::string_view method) : url_(std::move(url)), method_(uppercased(method)) {}

RequestKey::~RequestKey() = default;

const icu::UnicodeString& RequestKey::unicodeUrl() const {
    if (!unicodeUrl_) unicodeUrl_ = std::make_unique<icu::UnicodeString>(unicode(url_));
    return *unicodeUrl_;
}

UrlPattern::UrlPattern(std::string pattern, std::string mode, std::optional<std::string> httpMethod)
    : pattern_(std::move(pattern)),
      mode_(mode == "prefix" ? Mode::Prefix : mode == "regex" ? Mode::Regex : Mode::Contains) {
    if (httpMethod && !httpMethod->empty()) upperMethod_ = uppercased(*httpMethod);
    if (mode_ == Mode::Regex) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where;
        std::shared_ptr<const icu::RegexPattern> compiled(icu::RegexPattern::compile(unicode(pattern_), 0, where, status));
        if (U_SUCCESS(status) && compiled) {
            regex_ = std::move(compiled);
            matchers_ = std::make_shared<Matchers>();
            requiredText_ = requiredText(pattern_);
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
    case Mode::Regex:
        if (!requiredText_.empty() && request.url().find(requiredText_) == std::string::npos) return false;
        return regex_ && regexFinds(request.unicodeUrl());
    }
    return false;
}

std::string UrlPattern::requiredText(std::string_view pattern) {
    // Only the run of plain characters the pattern begins with (after an optional "^"), and
    // only without any alternative anywhere: "a|b" needs neither. A quantifier after the
    // run makes its last character optional ("ab?c" needs only "a"). Letters and digits,
    // and punctuation that is never special outside a class; flags such as "(?i)" begin
    // with a parenthesis, so a case-blind pattern has no required text.
    if (pattern.find('|') != std::string_view::npos) return {};
    if (pattern.starts_with('^')) pattern.remove_prefix(1);
    auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("/-_=&,:;%@!~'\"<>").find(c) != std::string_view::npos;
    };
    std::size_t length = 0;
    while (length < pattern.size() && plain(pattern[length])) ++length;
    if (length < pattern.size() && std::string_view("?*+{").find(pattern[length]) != std::string_view::npos && length > 0)
        --length;
    return std::string(pattern.substr(0, length));
}

bool UrlPattern::regexFinds(const icu::UnicodeString& url) const {
    UErrorCode status = U_ZERO_ERROR;
    auto matcher = matchers_->take();
    if (matcher) {
        matcher->reset(url);
    } else {
        matcher.reset(regex_->matcher(url, status));
        if (U_FAILURE(status) || !matcher) return false;
        matcher->setTimeLimit(kRegexTimeLimit, status);
    }
    bool found = matcher->find(status);
    // A match that ran out of time or stack is no match, and its matcher is not kept.
    if (U_FAILURE(status)) return false;
    // Not left pointing at the caller's text, which ends with the request.
    static const icu::UnicodeString kNothing;
    matcher->reset(kNothing);
    matchers_->giveBack(std::move(matcher));
    return found;
}

}  // namespace tessik::probe
