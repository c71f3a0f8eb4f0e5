#pragma once

// How a rule picks requests: a method filter and a URL pattern in one of three modes,
// compiled once when the rule is made and then only matched. A regular expression keeps
// its matchers for reuse (a matcher serves one thread at a time), since making one per
// request cost more than the match.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexMatcher;
class RegexPattern;
class UnicodeString;
U_NAMESPACE_END

namespace tessik::probe {

// What a rule looks at in a request: the URL's absolute text (empty without a URL) and the
// method ("GET" when the request has none), upper-cased. The URL's UTF-16 form, which only
// regular expressions need, is made on first use.
class RequestKey {
public:
    RequestKey(std::string url, std::string_view method);
    ~RequestKey();
    RequestKey(const RequestKey&) = delete;
    RequestKey& operator=(const RequestKey&) = delete;

    const std::string& url() const { return url_; }
    const std::string& method() const { return method_; }
    const icu::UnicodeString& unicodeUrl() const;

private:
    std::string url_;
    std::string method_;
    mutable std::unique_ptr<icu::UnicodeString> unicodeUrl_;
};

class UrlPattern {
public:
    // Steps of the regular-expression engine (roughly milliseconds) one match may take;
    // a match that runs out counts as no match.
    static constexpr int kRegexTimeLimit = 50;

    // `mode` "prefix" and "regex" are exact, case-sensitive words; any other text means
    // containment. A regular expression that does not compile never matches.
    UrlPattern(std::string pattern, std::string mode, std::optional<std::string> httpMethod);

    // An absent or empty method lets every method through; otherwise both sides are compared upper-cased.
    bool matches(const RequestKey& request) const;
    // False for a regular expression that did not compile.
    bool isUsable() const { return usable_; }
    // Costly to match: a regular expression (the others are a method and a text comparison).
    bool isRegex() const { return mode_ == Mode::Regex; }
    // A text every URL this pattern matches contains; empty when none is known.
    const std::string& requiredText() const { return mode_ == Mode::Regex ? requiredText_ : pattern_; }

private:
    enum class Mode { Prefix, Regex, Contains };
    class Matchers;

    bool regexFinds(const icu::UnicodeString& url) const;
    // The longest plain text every match of the regular expression `pattern` holds, found
    // without the regular-expression engine; empty when the pattern has none that is sure.
    static std::string requiredTextOf(std::string_view pattern);

    std::string pattern_;
    Mode mode_;
    std::optional<std::string> upperMethod_;  // absent: any method
    std::shared_ptr<const icu::RegexPattern> regex_;
    std::shared_ptr<Matchers> matchers_;  // idle matchers of `regex_`
    // A URL without it cannot match `regex_`: most requests miss most rules, and looking for
    // a text costs far less than a match.
    std::string requiredText_;
    bool usable_ = true;
};

}  // namespace tessik::probe
