#include "log/LogLineParser.h"

#include "ProbeLog.h"
#include "common/Text.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace tessik::probe {
namespace {

// Word characters and a dot that stops at line terminators, as the platform's engine has them.
constexpr char16_t kTaggedPattern[] = u"\\[(\\w+)\\]\\s*([\\w.]+):\\s*(.*)";
constexpr char16_t kLevelPattern[] = u"\\[(\\w+)\\]\\s*(.*)";

// One compiled pattern per thread: compiling per line would cost more than the parse.
class Pattern {
public:
    explicit Pattern(const char16_t* source) {
        UErrorCode status = U_ZERO_ERROR;
        pattern_.reset(icu::RegexPattern::compile(icu::UnicodeString(source), 0, status));
        if (U_FAILURE(status)) pattern_.reset();
    }

    // The groups of the first match in `text`, or none.
    std::optional<std::vector<std::string>> match(const icu::UnicodeString& text, int groups) const {
        if (!pattern_) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(text, status));
        if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
        if (matcher->groupCount() < groups) return std::nullopt;
        std::vector<std::string> result;
        for (int i = 1; i <= groups; ++i) {
            std::string group;
            matcher->group(i, status).toUTF8String(group);
            if (U_FAILURE(status)) return std::nullopt;
            result.push_back(std::move(group));
        }
        return result;
    }

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

}  // namespace

std::string normalizeLevel(std::string_view word) {
    if (word == "DEBUG" || word == "TRACE" || word == "VERBOSE") return "DEBUG";
    if (word == "INFO" || word == "NOTICE") return "INFO";
    if (word == "WARN" || word == "WARNING") return "WARN";
    if (word == "ERROR" || word == "ERR" || word == "CRITICAL" || word == "FAULT") return "ERROR";
    return "DEBUG";
}

ParsedLogLine parseLogLine(std::string_view line) {
    thread_local const Pattern tagged(kTaggedPattern);
    thread_local const Pattern levelled(kLevelPattern);

    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(line.data(), static_cast<int32_t>(line.size())));
    if (auto groups = tagged.match(text, 3))
        return {normalizeLevel(uppercased((*groups)[0])), std::move((*groups)[1]), std::move((*groups)[2])};
    if (auto groups = levelled.match(text, 2))
        return {normalizeLevel(uppercased((*groups)[0])), "app", std::move((*groups)[1])};
    return {"DEBUG", "app", std::string(line)};
}

bool isRecordableLine(std::string_view line) {
    return !line.empty() && line.find(kLogTag) == std::string_view::npos && isValidUtf8(line);
}

void LineSplitter::append(std::string_view bytes, const std::function<void(std::string_view)>& onLine) {
    // Every line this read completes comes out first, however long: the cap is only on what
    // waits for the next read.
    for (auto newline = bytes.find('\n'); newline != std::string_view::npos; newline = bytes.find('\n')) {
        if (discarding_) {
            discarding_ = false;
        } else {
            buffer_.append(bytes.substr(0, newline));
            onLine(buffer_);
        }
        buffer_.clear();
        bytes.remove_prefix(newline + 1);
    }
    if (!discarding_) buffer_.append(bytes);
    if (buffer_.size() > maxPartialLine_) {
        buffer_.clear();
        discarding_ = true;
    }
}

}  // namespace tessik::probe
