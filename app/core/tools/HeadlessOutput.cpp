#include "core/tools/HeadlessOutput.h"

#include "common/QuotedText.h"

namespace varnel {

namespace {

constexpr std::string_view kContinuation = "  ";
constexpr std::string_view kLineSeparator = "\u2028";
constexpr std::string_view kParagraphSeparator = "\u2029";

}  // namespace

std::string feedEntry(const FeedItem& item) {
    std::string text = item.title();
    if (item.detail()) text += ": " + *item.detail();
    // The agent's texts are outside text: as in the session log, they may not drive the terminal.
    auto escaped = tessik::withControlsEscaped(text, tessik::LineFeeds::kept);
    std::string entry = "[" + std::string(feedItemTypeName(item.type())) + "] ";
    entry.reserve(entry.size() + escaped.size());
    for (std::string_view rest = escaped; !rest.empty();) {
        if (rest.front() == '\n') {
            entry += '\n';
            entry += kContinuation;
            rest.remove_prefix(1);
        } else if (rest.starts_with(kLineSeparator)) {
            entry += "\\u{2028}";
            rest.remove_prefix(kLineSeparator.size());
        } else if (rest.starts_with(kParagraphSeparator)) {
            entry += "\\u{2029}";
            rest.remove_prefix(kParagraphSeparator.size());
        } else {
            entry += rest.front();
            rest.remove_prefix(1);
        }
    }
    return entry;
}

std::string verdictLine(RunOutcome outcome) { return "Result: " + std::string(rawValue(outcome)); }

int exitStatus(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::pass:
        return 0;
    case RunOutcome::fail:
        return 3;
    case RunOutcome::error:
        return 4;
    case RunOutcome::stopped:
        return 5;
    case RunOutcome::noTests:
        return 6;
    case RunOutcome::incomplete:
        return 7;
    }
    return 4;
}

}  // namespace varnel
