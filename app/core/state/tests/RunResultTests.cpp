/*
 * Checks how a RunRecord is reduced to one outcome and how the record is written out as
 * result.json. The outcome is drawn from the test cases, the error items in the feed and the stop
 * flag together, and the same outcome appears as the file's status. Records start from withCases,
 * which keeps the counters in step with the case list, and tests then add feed items as needed.
 */
#include "core/state/RunResult.h"

#include "testing/Files.h"
#include "testing/TemporaryDirectory.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace varnel {
namespace {

FeedItem error(std::string title, std::optional<std::string> detail = std::nullopt) {
    return FeedItem(FeedItemType::error, std::move(title), std::move(detail));
}

// Numbers the cases from TC1. Only pass and fail have counters here, so other statuses make the
// total larger than their sum: pass and pending give passed 1, failed 0, total 2.
RunRecord withCases(std::vector<TCStatus> statuses) {
    RunRecord run;
    int n = 0;
    for (auto status : statuses) {
        run.liveTestCases.push_back({"TC" + std::to_string(++n), "case", status, std::nullopt});
        run.passed += status == TCStatus::pass;
        run.failed += status == TCStatus::fail;
    }
    run.total = static_cast<std::int64_t>(statuses.size());
    return run;
}

// The rows fix an order of precedence. The first has a failed case, an agent error and a stop at
// once, and the failure wins. The stop row still has a running case, yet it ends as stopped and
// not as incomplete.
TEST(RunResult, StatusFollowsFailuresErrorsStopsAndUnfinishedCases) {
    using S = TCStatus;
    struct Case {
        const char* name;
        RunRecord run;
        bool agentError;
        bool stopped;
        RunOutcome expected;
    };
    const Case cases[] = {
        {"a failed case", withCases({S::pass, S::fail}), true, true, RunOutcome::fail},
        {"an agent error", withCases({S::pass}), true, false, RunOutcome::error},
        {"a user stop", withCases({S::pass, S::running}), false, true, RunOutcome::stopped},
        {"no cases", withCases({}), false, false, RunOutcome::noTests},
        {"a pending case", withCases({S::pass, S::pending}), false, false, RunOutcome::incomplete},
        {"all passed, warned or skipped", withCases({S::pass, S::warn, S::skip}), false, false, RunOutcome::pass},
    };
    // Taken by value because the loop adds feed items and the table is const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        if (c.agentError) c.run.feedItems.push_back(error("Agent Failed"));
        if (c.stopped) {
            // The stop notice is itself an error item, so it must be told from an agent error by
            // its title; otherwise the stop row would end as error.
            c.run.feedItems.push_back(error(kStoppedTitle, "Cancelled by user"));
            c.run.stoppedByUser = true;
        }
        EXPECT_EQ(runOutcome(c.run), c.expected);
    }
}

TEST(RunResult, TheFileHoldsCountsStepsAndTheFirstTenBugs) {
    auto run = withCases({TCStatus::pass, TCStatus::pending});
    // The third round adds a stop notice, which is no bug, so eleven bugs remain: 1, 2 and 4 to
    // 12. The first ten end with bug 11, and bug 12 is cut off.
    for (int i = 1; i <= 12; ++i) {
        if (i == 3)
            run.feedItems.push_back(error(kStoppedTitle, "Cancelled by user"));
        else
            run.feedItems.push_back(error("bug " + std::to_string(i), i == 1 ? std::nullopt : std::optional("d")));
        run.feedItems.push_back(FeedItem(FeedItemType::agentText, "text", "x"));
    }
    // Longer than the 500 characters the file keeps, so the cut is visible.
    run.testPlan = std::string(600, 'p');
    run.elapsedSeconds = 42;
    // The time is passed in as seconds since the Unix epoch, which makes the expected timestamp
    // fixed.
    auto json = nlohmann::json::parse(resultFileJson(run, 1'778'000'000.0));
    EXPECT_EQ(json["status"], "error");
    EXPECT_EQ(json["passed"], 1);
    EXPECT_EQ(json["failed"], 0);
    EXPECT_EQ(json["total"], 2);
    EXPECT_EQ(json["duration_seconds"], 42);
    EXPECT_EQ(json["test_plan"].get<std::string>().size(), 500u);
    ASSERT_EQ(json["steps"].size(), 2u);
    EXPECT_EQ(json["steps"][1], (nlohmann::json{{"id", "TC2"}, {"description", "case"}, {"status", "pending"}}));
    ASSERT_EQ(json["bugs"].size(), 10u);
    // A missing detail is written as an empty string, not as null.
    EXPECT_EQ(json["bugs"][0], (nlohmann::json{{"title", "bug 1"}, {"detail", ""}}));
    EXPECT_EQ(json["bugs"][1]["title"], "bug 2");
    EXPECT_EQ(json["bugs"][2]["title"], "bug 4");
    EXPECT_EQ(json["bugs"][9]["title"], "bug 11");
    EXPECT_EQ(json["timestamp"], "2026-05-05T16:53:20Z");
}

TEST(RunResult, WritesOnlyIntoAnExistingFolder) {
    tessik::testing::TemporaryDirectory dir("varnel-result");
    auto varnel = dir.path() / ".varnel";
    // Without the folder the call must neither create it nor throw; the same call writes once the
    // folder exists.
    writeResultFile(withCases({}), varnel);
    EXPECT_FALSE(std::filesystem::exists(varnel));
    std::filesystem::create_directories(varnel);
    writeResultFile(withCases({}), varnel);
    auto json = nlohmann::json::parse(tessik::testing::readFile(varnel / "result.json"));
    EXPECT_EQ(json["status"], "no_tests");
    EXPECT_TRUE(json["steps"].empty());
}

}  // namespace
}  // namespace varnel
