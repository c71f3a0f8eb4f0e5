#pragma once

// What the debrief tells about a finished run, from the feed, the recognised test cases, the
// decoded final report and the run's outcome: the verdict with its title, the counts, the
// report text and the bugs. Every value is derived on demand; nothing here is cached.

#include "core/model/DsColor.h"
#include "core/model/FeedItem.h"
#include "core/model/LiveTestCase.h"
#include "core/model/TestReport.h"
#include "core/state/RunResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

inline constexpr char kReportMarker[] = "REPORT_JSON:";
inline constexpr char kLessonsMarker[] = "LESSONS_JSON:";

std::int64_t passedCount(const std::vector<LiveTestCase>& cases);
std::int64_t failedCount(const std::vector<LiveTestCase>& cases);
std::int64_t skippedCount(const std::vector<LiveTestCase>& cases);

// The text of the newest "Final Report" item: with a "REPORT_JSON:" marker, what comes before
// it (and before "LESSONS_JSON:"), trimmed; without one, the whole detail unchanged. None
// without such an item or detail.
std::optional<std::string> extractReport(const std::vector<FeedItem>& items);

// The bug lines of a report text, left to right: each "BUG-", one or more digits and a colon
// (an optional bug emoji and white space before it change nothing), gives the rest of its
// line, trimmed, or the label itself when nothing follows. Linear in the text.
std::vector<std::string> bugLineTitles(std::string_view text);

// Red for critical and high, amber for medium, blue for anything else (any letter case).
DsColor severityColor(std::string_view severity);

enum class Verdict { passed, failed, incomplete };

inline constexpr char kAllPassedTitle[] = "All Tests Passed";
inline constexpr char kReportFailedTitle[] = "Test Run Failed";
inline constexpr char kIncompleteTitle[] = "Run Incomplete";
inline constexpr char kStoppedReason[] = "The run was stopped before it finished.";
inline constexpr char kErrorReason[] = "The run ended with an error.";
inline constexpr char kNothingReportedReason[] = "No test results were reported.";

// An error item as the reason of an incomplete run: "<title>: <detail>", or the title alone.
std::string errorReason(const FeedItem& error);

struct DebriefSummary {
    Verdict verdict = Verdict::passed;
    std::string title;
    std::string reason;  // why a run is incomplete (the feed's last error first); empty otherwise
    DsColor color = DsColor::neonGreen;
    std::int64_t passedCount = 0;
    std::int64_t failedCount = 0;
    std::int64_t skippedCount = 0;
    // The decoded report's bugs when it has a list (even an empty one), else the bug lines.
    std::int64_t bugCount = 0;
    std::optional<std::string> reportText;
    // The bug lines of the report text, when the decoded report has no bug list.
    std::vector<std::string> textBugTitles;

    // First match wins: failed when a case or the decoded report failed; incomplete when the
    // run was stopped or ended in error, or nothing was reported at all; else passed.
    static DebriefSummary of(const std::vector<FeedItem>& items, const std::vector<LiveTestCase>& cases,
                             const std::optional<TestReport>& report, const std::optional<RunOutcome>& outcome);
};

}  // namespace varnel
