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
            requiredText_ = requiredTextOf(pattern_);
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

std::string UrlPattern::requiredTextOf(std::string_view pattern) {
    // Runs of plain characters outside every group and class, each ended by anything else;
    // a quantifier after a run makes its last character optional ("ab?c" needs only "a").
    // Whatever could change what a run means gives no text at all: an alternative outside a
    // group ("a|b" needs neither), flags ("(?i)" makes the case free), quoting, control escapes.
    auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("/-_=&,:;%@!~'\"<>").find(c) != std::string_view::npos;
    };
    auto alphanumeric = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    auto punctuation = [&](char c) { return c > ' ' && c < 0x7f && !alphanumeric(c); };
    std::string best;
    std::string run;
    auto endRun = [&] {
        if (run.size() > best.size()) best = run;
        run.clear();
    };
    auto skipPast = [&](std::size_t& i, char close) {
        while (i < pattern.size() && pattern[i] != close) ++i;
    };
    int depth = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '\\') {
            if (i + 1 >= pattern.size()) return {};
            char escaped = pattern[++i];
            if (escaped == 'Q' || escaped == 'E' || escaped == 'c') return {};
            if (punctuation(escaped)) {
                if (depth == 0) run += escaped;
                continue;
            }
            if (!alphanumeric(escaped)) return {};
            // A class, an anchor, a code point or a back-reference: its letters, digits and
            // braced or angled name are not text.
            endRun();
            while (i + 1 < pattern.size() && alphanumeric(pattern[i + 1])) ++i;
            if (i + 1 < pattern.size() && (pattern[i + 1] == '{' || pattern[i + 1] == '<')) {
                i += 1;
                skipPast(i, pattern[i] == '{' ? '}' : '>');
            }
            continue;
        }
        if (c == '[') {
            endRun();
            // To the bracket that closes the class; a "]" first in it is a member.
            int classes = 1;
            if (i + 1 < pattern.size() && pattern[i + 1] == '^') ++i;
            if (i + 1 < pattern.size() && pattern[i + 1] == ']') ++i;
            while (++i < pattern.size() && classes > 0) {
                if (pattern[i] == '\\') ++i;
                else if (pattern[i] == '[') ++classes;
                else if (pattern[i] == ']') --classes;
            }
            --i;
            continue;
        }
        if (c == '(') {
            auto rest = pattern.substr(i + 1);
            if (rest.starts_with('?') && !rest.starts_with("?:") && !rest.starts_with("?=") && !rest.starts_with("?!") &&
                !rest.starts_with("?<=") && !rest.starts_with("?<!") && !rest.starts_with("?>"))
                return {};
            endRun();
            ++depth;
            continue;
        }
        if (c == ')') {
            endRun();
            depth = std::max(0, depth - 1);
            continue;
        }
        if (c == '|' && depth == 0) return {};
        if (c == '?' || c == '*' || c == '{') {
            if (!run.empty()) run.pop_back();
            endRun();
            if (c == '{') skipPast(i, '}');
            continue;
        }
        if (depth == 0 && plain(c))
            run += c;
        else
            endRun();
    }
    endRun();
    return best;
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
