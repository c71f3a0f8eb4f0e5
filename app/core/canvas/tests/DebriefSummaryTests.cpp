/*
 * Pins how a run's feed, cases, optional report and optional outcome are reduced to one debrief
 * card with a verdict, title, colour, reason and bug count. The verdict goes by precedence: a
 * failed case first, then a stop or an error, which also beats a passing report, then the report's
 * status, then passed cases, and an incomplete run when nothing applies. The feed adds what the
 * report lacks: the reason of an incomplete run and the bug lines of the final report's text.
 * Small builders make the inputs, and the tables name each row so that a broken rule shows up by
 * name.
 */
#include "core/canvas/DebriefSummary.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using S = TCStatus;

// The number comes from the size before the push, so ids run TC1, TC2 and so on in the order of
// the statuses given.
std::vector<LiveTestCase> cases(std::vector<TCStatus> statuses) {
    std::vector<LiveTestCase> result;
    for (auto status : statuses)
        result.push_back({"TC" + std::to_string(result.size() + 1), "case", status, std::nullopt});
    return result;
}

// Without `bugs` the report has no list at all, which is not the same as an empty list: the bug
// tests below depend on that difference.
TestReport report(std::string status, std::optional<std::vector<ReportBug>> bugs = std::nullopt) {
    return {std::move(status), "summary", {}, std::move(bugs)};
}

// Both the `complete` type and this title mark an item as the final report; the detail carries its
// text, markers included.
FeedItem finalReport(std::string detail) {
    return FeedItem(FeedItemType::complete, kFinalReportTitle, std::move(detail));
}

TEST(DebriefSummary, CountsTakeOnlyTheirOwnStatus) {
    // Eight cases, of which two pass, one fails and two are skipped. The pending, running and warn
    // cases belong to none of the three counts, so the counts need not add up to the number of
    // cases.
    auto all = cases({S::pending, S::running, S::pass, S::fail, S::warn, S::skip, S::pass, S::skip});
    EXPECT_EQ(passedCount(all), 2);
    EXPECT_EQ(failedCount(all), 1);
    EXPECT_EQ(skippedCount(all), 2);
    EXPECT_EQ(passedCount({}), 0);
}

// A stopped, crashed or errored run is never a pass; a failing report never passes.
TEST(DebriefSummary, TheVerdictTakesTheFirstRuleThatMatches) {
    struct Case {
        const char* name;
        std::vector<TCStatus> statuses;
        std::optional<TestReport> report;
        std::optional<RunOutcome> outcome;
        Verdict verdict;
        const char* title;
        DsColor color;
        const char* reason;
    };
    // Rows combine inputs that disagree, because only those show the order of the rules. With
    // {pass, fail} and a "pass" report, the failed case decides and the title counts it: "1 Test
    // Failed", in the singular. With no case and no report, nothing decides and the run is
    // incomplete. Status words are compared without regard to case.
    const Case table[] = {
        {"a pass report with a failed case", {S::pass, S::fail}, report("pass"), RunOutcome::fail, Verdict::failed,
         "1 Test Failed", DsColor::neonRed, ""},
        {"two failed cases", {S::fail, S::fail}, std::nullopt, RunOutcome::fail, Verdict::failed, "2 Tests Failed",
         DsColor::neonRed, ""},
        {"PASS in capitals", {S::pass}, report("PASS"), RunOutcome::pass, Verdict::passed, kAllPassedTitle,
         DsColor::neonGreen, ""},
        {"a fail report without failed cases", {S::pass}, report("fail"), RunOutcome::fail, Verdict::failed,
         kReportFailedTitle, DsColor::neonRed, ""},
        // Mended: "passed" and "success" read as a pass, as the sound and the history read it.
        {"passed is a pass", {}, report("passed"), RunOutcome::noTests, Verdict::passed, kAllPassedTitle,
         DsColor::neonGreen, ""},
        {"success is a pass", {}, report("Success"), RunOutcome::noTests, Verdict::passed, kAllPassedTitle,
         DsColor::neonGreen, ""},
        {"failed is no pass", {}, report("FAILED"), RunOutcome::noTests, Verdict::failed, kReportFailedTitle,
         DsColor::neonRed, ""},
        {"nothing recognised", {}, std::nullopt, RunOutcome::noTests, Verdict::incomplete, kIncompleteTitle,
         DsColor::neonAmber, kNothingReportedReason},
        {"stopped with a passed case", {S::pass}, std::nullopt, RunOutcome::stopped, Verdict::incomplete,
         kIncompleteTitle, DsColor::neonAmber, kStoppedReason},
        {"stopped with a pass report", {}, report("pass"), RunOutcome::stopped, Verdict::incomplete,
         kIncompleteTitle, DsColor::neonAmber, kStoppedReason},
        {"an agent error", {S::pass}, std::nullopt, RunOutcome::error, Verdict::incomplete, kIncompleteTitle,
         DsColor::neonAmber, kErrorReason},
        {"a failed case wins over a stop", {S::fail}, std::nullopt, RunOutcome::stopped, Verdict::failed,
         "1 Test Failed", DsColor::neonRed, ""},
        {"a pass report and no cases", {}, report("pass"), RunOutcome::noTests, Verdict::passed, kAllPassedTitle,
         DsColor::neonGreen, ""},
        {"passed cases, no outcome yet", {S::pass, S::warn}, std::nullopt, std::nullopt, Verdict::passed,
         kAllPassedTitle, DsColor::neonGreen, ""},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        // The feed is left empty here, so an incomplete run has no error item to quote and must
        // fall back to the fixed reason for its outcome.
        auto summary = DebriefSummary::of({}, cases(c.statuses), c.report, c.outcome);
        EXPECT_EQ(summary.verdict, c.verdict);
        EXPECT_EQ(summary.title, c.title);
        EXPECT_EQ(summary.color, c.color);
        EXPECT_EQ(summary.reason, c.reason);
    }
}

// The "Run Incomplete" card used to say "No test results were reported." when a diff failed
// or found no changes; the reason was only in the Feed tab.
TEST(DebriefSummary, AnIncompleteRunGivesTheFeedsLastErrorAsItsReason) {
    struct Case {
        const char* name;
        std::vector<FeedItem> items;
        std::optional<RunOutcome> outcome;
        std::string reason;
    };
    // The reason is "title: detail", or the title alone when the item has no detail. The search
    // takes the last error, so "First" loses to the later one although a text item stands between
    // them. A stop keeps its own fixed reason even when the feed holds an error item.
    const Case table[] = {
        {"a diff without changes",
         {FeedItem(FeedItemType::error, "No changes detected", "No uncommitted changes found.")},
         std::nullopt,
         "No changes detected: No uncommitted changes found."},
        {"the newest of two errors",
         {FeedItem(FeedItemType::error, "First"), FeedItem(FeedItemType::agentText, "text"),
          FeedItem(FeedItemType::error, "Could not read the changes", "Not a git repository: /p")},
         std::nullopt,
         "Could not read the changes: Not a git repository: /p"},
        {"an agent's error without detail", {FeedItem(FeedItemType::error, "Claude CLI not found")},
         RunOutcome::error, "Claude CLI not found"},
        {"a stop says it was stopped", {FeedItem(FeedItemType::error, kStoppedTitle, "by you")},
         RunOutcome::stopped, kStoppedReason},
        {"no error item", {FeedItem(FeedItemType::agentText, "text")}, RunOutcome::error, kErrorReason},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        auto summary = DebriefSummary::of(c.items, {}, std::nullopt, c.outcome);
        EXPECT_EQ(summary.verdict, Verdict::incomplete);
        EXPECT_EQ(summary.reason, c.reason);
    }
}

TEST(DebriefSummary, BugLinesCountWithOrWithoutTheEmojiAndNeverInLowerCase) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> titles;
    };
    // A label is "BUG-", digits and a colon, found anywhere in a line, even after an X. The title
    // runs to the line's end or to the next label, without the emoji and blanks before that label,
    // and falls back to the label itself when empty. After "BUG-" fails to match, the scan must
    // still find a label starting right there, as in "BUG-BUG-5". The literal before BUG-3 is
    // split because a hex escape swallows following hex digits, and B is one.
    const Case table[] = {
        {"three forms", "BUG-1: Cart empties\n\xF0\x9F\x90\x9B BUG-2: Price wrong\n\xF0\x9F\x90\x9B" "BUG-3:Logout hangs",
         {"Cart empties", "Price wrong", "Logout hangs"}},
        {"lower case and no digits", "bug-4: no\nBUG-: no\nBUG-x1: no\nBUG-12 no colon", {}},
        {"two on one line", "BUG-1: first \xF0\x9F\x90\x9B  BUG-2: second", {"first", "second"}},
        {"nothing after the colon", "BUG-7:\n", {"BUG-7"}},
        {"inside a word", "XBUG-10:: odd\r\nnext", {": odd"}},
        {"a label after a false start", "BUG-BUG-5: real", {"real"}},
        {"emoji on the line before", "\xF0\x9F\x90\x9B\n BUG-6: moved", {"moved"}},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bugLineTitles(c.text), c.titles);
    }
}

TEST(DebriefSummary, AnEmptyBugListBeatsTheReportsBugLines) {
    // Two bug lines stand before the marker, so a count of 2 can come only from the text, and 0 or
    // 1 only from the report's list.
    std::vector<FeedItem> feed{finalReport("BUG-1: a\nBUG-2: b\nREPORT_JSON:{}")};
    // A list that is present but empty means that the report states no bugs, so the text is not
    // searched.
    auto listed = DebriefSummary::of(feed, {}, report("pass", std::vector<ReportBug>{}), std::nullopt);
    EXPECT_EQ(listed.bugCount, 0);
    EXPECT_TRUE(listed.textBugTitles.empty());

    // With no list in the report, the text's lines supply both the count and the titles.
    auto fromText = DebriefSummary::of(feed, {}, report("pass"), std::nullopt);
    EXPECT_EQ(fromText.bugCount, 2);
    EXPECT_EQ(fromText.textBugTitles, (std::vector<std::string>{"a", "b"}));

    // One listed bug beats the two lines in the text; the two sources are not added together.
    auto decoded = DebriefSummary::of(feed, {}, report("fail", std::vector<ReportBug>{{"t", "high", "", {}, {}}}),
                                      std::nullopt);
    EXPECT_EQ(decoded.bugCount, 1);

    // The same kind of line in an agent's message counts for nothing, since only the final
    // report's text is searched.
    auto noReportItem = DebriefSummary::of({FeedItem(FeedItemType::agentText, "Agent", "BUG-1: x")}, {}, std::nullopt,
                                           std::nullopt);
    EXPECT_EQ(noReportItem.bugCount, 0);
}

TEST(DebriefSummary, ExtractReportCutsAtTheMarkersOfTheNewestFinalReport) {
    struct Case {
        const char* name;
        std::vector<FeedItem> items;
        // No value means there is no report text to show, while an empty string means a report was
        // found with nothing before its marker.
        std::optional<std::string> expected;
    };
    // Cutting and trimming depend on the REPORT_JSON marker. With it, the text ends before the
    // lessons block and loses its outer white space, so "\n # Report \n" becomes "# Report".
    // Without it, the detail comes back unchanged, lessons included.
    const Case table[] = {
        {"no final report", {FeedItem(FeedItemType::complete, "Done", "x")}, std::nullopt},
        {"no detail", {FeedItem(FeedItemType::complete, kFinalReportTitle)}, std::nullopt},
        {"no marker: whole, lessons and white space kept", {finalReport("  # Report\nLESSONS_JSON:[]\n ")},
         "  # Report\nLESSONS_JSON:[]\n "},
        {"marker first", {finalReport("REPORT_JSON:{\"status\":\"pass\"}")}, ""},
        {"text, lessons, then the marker", {finalReport("\n # Report \nLESSONS_JSON:[1]\nREPORT_JSON:{}")},
         "# Report"},
        {"the newest of two", {finalReport("old\nREPORT_JSON:{}"), finalReport("new\nREPORT_JSON:{}")}, "new"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extractReport(c.items), c.expected);
    }
}

TEST(DebriefSummary, SeveritiesColourByLowerCasedName) {
    // Unknown and empty names share the colour of "low", so a severity the report invents, such as
    // "severe", still gets a colour but not an alarming one.
    const std::pair<const char*, DsColor> table[] = {
        {"High", DsColor::neonRed},    {"CRITICAL", DsColor::neonRed}, {"Medium", DsColor::neonAmber},
        {"low", DsColor::neonBlue},    {"", DsColor::neonBlue},        {"severe", DsColor::neonBlue},
    };
    for (const auto& [severity, color] : table) {
        SCOPED_TRACE(severity);
        EXPECT_EQ(severityColor(severity), color);
    }
}

}  // namespace
}  // namespace varnel
