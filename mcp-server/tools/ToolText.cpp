/*
 * Carries out the text helpers that the tool answers share, and the time-limited regular
 * expression search over ICU. The helpers keep no state. A TimedPattern compiles its expression
 * once, in the constructor, and each search then makes its own matcher from it, so a pattern that
 * failed to compile shows up only as searches that find nothing.
 */
#include "ToolText.h"

#include <fmt/format.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace tessik::mcp::tools {

namespace {

icu::UnicodeString unicodeOf(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

}  // namespace

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return lowercased(text).find(lowercased(part)) != std::string::npos;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return uppercased(a) == uppercased(b); }

std::string shortId(const Uuid& id) { return id.toString().substr(0, 8); }

std::string noneMatching(std::string_view what, const std::vector<std::string>& filters) {
    return "No " + std::string(what) + " matching " + joined(filters, " + ") + ".";
}

std::optional<std::string> utf8Text(const std::optional<Bytes>& bytes) {
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    if (!isValidUtf8(text)) return std::nullopt;
    return text;
}

std::string roundedMilliseconds(double seconds) {
    double milliseconds = seconds * 1000;
    // Tested after the multiplication, so a huge finite number of seconds that overflows to
    // infinity gives "?" too. 0.0126 s gives "13".
    if (!std::isfinite(milliseconds)) return "?";
    return fmt::format("{:.0f}", milliseconds);
}

struct TimedPattern::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

TimedPattern::TimedPattern(std::string_view pattern, std::chrono::milliseconds timeLimit)
    : compiled_(std::make_unique<Compiled>()), timeLimit_(timeLimit) {
    UErrorCode status = U_ZERO_ERROR;
    compiled_->pattern.reset(icu::RegexPattern::compile(unicodeOf(pattern), 0, status));
    // A null pattern is the mark of a failed compile that `finds` tests for.
    if (U_FAILURE(status)) compiled_->pattern.reset();
}

// Defined here because destroying the unique_ptr needs the complete Compiled type, which the
// header only declares.
TimedPattern::~TimedPattern() = default;

bool TimedPattern::finds(std::string_view text) const {
    if (!compiled_->pattern) return false;
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to this string without copying it, so it must be a named variable that
    // outlives the matcher.
    auto subject = unicodeOf(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) return false;
    // ICU counts its limit in steps of roughly a millisecond each.
    matcher->setTimeLimit(static_cast<std::int32_t>(std::clamp<std::int64_t>(timeLimit_.count(), 1, INT32_MAX)), status);
    // The lower bound of 1 in the clamp matters: ICU takes a time limit of 0 as no limit at all. A
    // search that runs out of time sets a failure status, which the return below turns into false.
    bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

// `{:g}` drops trailing zeros: 5000 ms reads "5 s" and 2500 ms reads "2.5 s".
std::string notConfirmed(std::string_view asked, std::chrono::milliseconds waited) {
    return fmt::format("{}, but the app did not confirm it within {:g} s", asked,
                       std::chrono::duration<double>(waited).count());
}

std::optional<std::string> limitProblem(std::int64_t limit) {
    if (limit >= 1) return std::nullopt;
    return "Error: limit must be 1 or more";
}

}  // namespace tessik::mcp::tools
