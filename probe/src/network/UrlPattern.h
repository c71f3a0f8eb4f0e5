#pragma once

// How a rule picks requests: a method filter and a URL pattern in one of three modes,
// compiled once when the rule is made and then only matched.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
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

private:
    enum class Mode { Prefix, Regex, Contains };

    std::string pattern_;
    Mode mode_;
    std::optional<std::string> upperMethod_;  // absent: any method
    std::shared_ptr<const icu::RegexPattern> regex_;
    bool usable_ = true;
};

// Unicode upper case, as methods are compared.
std::string upperCased(std::string_view text);

}  // namespace tessik::probe
