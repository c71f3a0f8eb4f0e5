/*
 * Turns a run's feed, test cases, decoded report and outcome into one summary for the debrief. The
 * builder counts the cases, takes the report text from the feed, settles the bugs and then picks
 * the verdict. Bugs come from the decoded report when it has a list; otherwise the report text is
 * scanned in two passes, one finding the bug labels by byte position and one cutting the titles
 * between them. The functions share no state and work from their arguments alone.
 */
#include "core/canvas/DebriefSummary.h"

#include "common/Text.h"

#include <algorithm>

namespace varnel {

namespace {

std::int64_t countOf(const std::vector<LiveTestCase>& cases, TCStatus status) {
    return std::count_if(cases.begin(), cases.end(), [status](const LiveTestCase& c) { return c.status == status; });
}

constexpr std::string_view kBugLabel = "BUG-";
constexpr std::string_view kBugEmoji = "\xF0\x9F\x90\x9B";  // U+1F41B

// Plain comparisons accept any byte, while the <cctype> calls are undefined for the negative
// values that UTF-8 bytes take where char is signed.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Byte offsets into the scanned text: in "BUG-12: x" the label is 0 and the end is 7. The start is
// where the title of the bug before it has to stop.
struct BugMatch {
    std::size_t start;  // the emoji when there is one, else "BUG-"
    std::size_t label;  // "BUG-"
    std::size_t end;    // after the colon
};

// The emoji and white space before "BUG-" belong to the match; `floor` is the previous match's
// end, so the white space is walked once.
std::size_t matchStart(std::string_view text, std::size_t label, std::size_t floor) {
    std::size_t i = label;
    while (i > floor && isSpace(text[i - 1])) --i;
    // Testing the length first keeps i - 4 from wrapping below zero or reaching into the previous
    // match. White space with no emoji before it stays outside the match.
    if (i >= floor + kBugEmoji.size() && text.substr(i - kBugEmoji.size(), kBugEmoji.size()) == kBugEmoji)
        return i - kBugEmoji.size();
    return label;
}

std::vector<BugMatch> bugMatches(std::string_view text) {
    std::vector<BugMatch> matches;
    std::size_t floor = 0;
    std::size_t at = 0;
    while ((at = text.find(kBugLabel, at)) != std::string_view::npos) {
        std::size_t i = at + kBugLabel.size();
        std::size_t digits = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        // At least one digit and a colon right after it are required, so "BUG-:" and "BUG-12 " are
        // passed over and leave the floor where it was.
        if (i > digits && i < text.size() && text[i] == ':') {
            matches.push_back({matchStart(text, at, floor), at, i + 1});
            floor = i + 1;
        }
        // "BUG-" cannot begin inside itself or inside the digits.
        at = std::max(i, at + kBugLabel.size());
    }
    return matches;
}

}  // namespace

std::int64_t passedCount(const std::vector<LiveTestCase>& cases) { return countOf(cases, TCStatus::pass); }
std::int64_t failedCount(const std::vector<LiveTestCase>& cases) { return countOf(cases, TCStatus::fail); }
std::int64_t skippedCount(const std::vector<LiveTestCase>& cases) { return countOf(cases, TCStatus::skip); }

std::optional<std::string> extractReport(const std::vector<FeedItem>& items) {
    auto it = std::find_if(items.rbegin(), items.rend(), [](const FeedItem& item) {
        return item.type() == FeedItemType::complete && item.title() == kFinalReportTitle;
    });
    // Only the newest report item counts: when it has no detail the result is none, even if an
    // older one has text.
    if (it == items.rend() || !it->detail()) return std::nullopt;
    std::string_view detail = *it->detail();
    auto marker = detail.find(kReportMarker);
    if (marker == std::string_view::npos) return std::string(detail);
    auto kept = detail.substr(0, marker);
    // "Done LESSONS_JSON:[] REPORT_JSON:{}" gives "Done". Without a lessons marker find returns
    // npos and substr keeps everything.
    kept = kept.substr(0, kept.find(kLessonsMarker));
    return tessik::trimmed(kept);
}

std::vector<std::string> bugLineTitles(std::string_view text) {
    auto matches = bugMatches(text);
    std::vector<std::string> titles;
    titles.reserve(matches.size());
    for (std::size_t k = 0; k < matches.size(); ++k) {
        const auto& match = matches[k];
        // The rest of the line, up to the next bug on the same line.
        std::size_t limit = k + 1 < matches.size() ? matches[k + 1].start : text.size();
        // The next match never starts before this one's end, so the length below cannot wrap. In
        // "BUG-1: Crash BUG-2: Lag" the first title stops at the second label and becomes "Crash".
        std::size_t end = match.end;
        while (end < limit && text[end] != '\n' && text[end] != '\r') ++end;
        auto title = tessik::trimmed(text.substr(match.end, end - match.end));
        // For "BUG-7:" alone the end is 6, and 6 - 1 - 0 = 5 characters give "BUG-7" without its
        // colon.
        if (title.empty()) title = std::string(text.substr(match.label, match.end - 1 - match.label));
        titles.push_back(std::move(title));
    }
    return titles;
}

DsColor severityColor(std::string_view severity) {
    auto lower = tessik::asciiLowercased(severity);
    if (lower == "critical" || lower == "high") return DsColor::neonRed;
    if (lower == "medium") return DsColor::neonAmber;
    return DsColor::neonBlue;
}

std::string errorReason(const FeedItem& error) {
    if (!error.detail() || error.detail()->empty()) return error.title();
    return error.title() + ": " + *error.detail();
}

DebriefSummary DebriefSummary::of(const std::vector<FeedItem>& items, const std::vector<LiveTestCase>& cases,
                                  const std::optional<TestReport>& report, const std::optional<RunOutcome>& outcome) {
    DebriefSummary summary;
    // The varnel:: prefix is needed: inside this member function the plain name finds the data
    // member, which hides the free function.
    summary.passedCount = varnel::passedCount(cases);
    summary.failedCount = varnel::failedCount(cases);
    summary.skippedCount = varnel::skippedCount(cases);
    summary.reportText = extractReport(items);
    if (report && report->bugs) {
        summary.bugCount = static_cast<std::int64_t>(report->bugs->size());
    } else if (summary.reportText) {
        summary.textBugTitles = bugLineTitles(*summary.reportText);
        summary.bugCount = static_cast<std::int64_t>(summary.textBugTitles.size());
    }

    // Tested before the outcome, so a stopped run with a failed case still reads as failed. The
    // report alone can fail the run with no failed case, which is why the title has a form without
    // a count.
    if (summary.failedCount > 0 || (report && !report->passed())) {
        summary.verdict = Verdict::failed;
        summary.color = DsColor::neonRed;
        if (summary.failedCount == 0)
            summary.title = kReportFailedTitle;
        else
            summary.title = std::to_string(summary.failedCount) + (summary.failedCount == 1 ? " Test" : " Tests") +
                            " Failed";
        return summary;
    }
    // An empty optional equals no outcome, so a run without one is neither stopped nor errored.
    bool stopped = outcome == RunOutcome::stopped;
    bool errored = outcome == RunOutcome::error;
    if (stopped || errored || (!report && cases.empty())) {
        summary.verdict = Verdict::incomplete;
        summary.color = DsColor::neonAmber;
        summary.title = kIncompleteTitle;
        // The feed's last error says why (a diff that failed or found no changes, the agent's
        // own error); the general lines only when it has none.
        auto error = std::find_if(items.rbegin(), items.rend(),
                                  [](const FeedItem& item) { return item.type() == FeedItemType::error; });
        // A stopped run gives the stopped reason even when the feed holds an error.
        if (stopped) summary.reason = kStoppedReason;
        else if (error != items.rend()) summary.reason = errorReason(*error);
        else summary.reason = errored ? kErrorReason : kNothingReportedReason;
        return summary;
    }
    // The verdict and colour keep their initial values, passed and green, so only the title is
    // set.
    summary.title = kAllPassedTitle;
    return summary;
}

}  // namespace varnel
