/*
 * Checks the plain data types of the core model by building values in memory and comparing what
 * they report. One helper turns a short list of states into a whole setup status, while the larger
 * tests walk tables of named cases, tracing each name so that a failure points at its row. The
 * report cases feed JSON text to the decoder and look at whether it is accepted, how an absent
 * list differs from an empty one, and which key a failure names.
 */
#include "core/model/FeedItem.h"
#include "core/model/LiveTestCase.h"
#include "core/model/SetupStatus.h"
#include "core/model/TestReport.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using State = StepStatus::State;

// Assigns states to rows by position, so a shorter list leaves the remaining rows at their default
// state. Pass at most six: the index is not checked against the array.
SetupStatus statusWith(std::initializer_list<State> states) {
    SetupStatus status;
    // Holds pointers, so the loop writes into the status that is returned. The order here gives
    // each position its meaning: in {r, e, w, r, r, e} the errors at 1 and 5 land on Xcode and
    // Linear.
    StepStatus* rows[] = {&status.claudeCLI, &status.xcode,    &status.simulator,
                          &status.tessikMCP, &status.figmaMCP, &status.linearMCP};
    std::size_t i = 0;
    for (State state : states) rows[i++]->state = state;
    return status;
}

TEST(SetupStatusTest, FixableIssuesNameEachErrorRowInRowOrder) {
    struct Case {
        const char* name;
        SetupStatus status;
        std::vector<std::string> expected;
    };
    const State r = State::ready, w = State::warning, e = State::error;
    const Case cases[] = {
        {"all ready", statusWith({r, r, r, r, r, r}), {}},
        {"only warnings", statusWith({w, w, w, w, w, w}), {}},
        {"xcode and linear fail, simulator warns",
         statusWith({r, e, w, r, r, e}),
         {"Xcode or CLI tools are not configured", "Linear MCP is not installed"}},
        {"every row fails",
         statusWith({e, e, e, e, e, e}),
         {"Claude Code CLI is not installed", "Xcode or CLI tools are not configured", "No iOS simulator is booted",
          "TessikMCP is not connected", "Figma MCP is not installed", "Linear MCP is not installed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.status.fixableIssues(), c.expected);
    }
}

TEST(SetupStatusTest, RowMessageIsNotUsed) {
    // Sets the first row only. The single expected issue therefore also shows that rows left at
    // their default state are not reported.
    auto status = statusWith({State::error});
    status.claudeCLI.message = "something else";
    EXPECT_EQ(status.fixableIssues(), std::vector<std::string>{"Claude Code CLI is not installed"});
}

TEST(FeedItemTest, EqualContentStillMakesDistinctEntriesAndCopiesKeepIdentity) {
    FeedItem first(FeedItemType::screenshot, "Shot", "detail", "aGVsbG8=");
    FeedItem second(FeedItemType::screenshot, "Shot", "detail", "aGVsbG8=");
    EXPECT_NE(first.id(), second.id());

    FeedItem copy = first.withoutImage();
    EXPECT_EQ(copy.id(), first.id());
    EXPECT_EQ(copy.timestamp(), first.timestamp());
    // Dropping the image affects the copy alone; the next line checks that the source still has
    // its own.
    EXPECT_FALSE(copy.imageBase64);
    EXPECT_TRUE(first.imageBase64);
}

TEST(TCStatusTest, RawValuesMatchExactly) {
    for (TCStatus status : kAllTCStatuses) EXPECT_EQ(tcStatusFromRaw(rawValue(status)), status);
    EXPECT_EQ(rawValue(TCStatus::pass), "pass");
    // Near misses in case, length and surrounding space must all be refused, as must the empty
    // text.
    for (const char* text : {"Pass", "PASS", "", " pass", "passed"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(tcStatusFromRaw(text));
    }
}

TEST(TestReportTest, DecodesByTheStrictRules) {
    struct Case {
        const char* name;
        const char* json;
        bool decodes;
        // Zero and none are different expectations here: "bugs":[] must give a present list of
        // size 0, while a missing key or null must give no list.
        std::optional<std::size_t> bugCount;  // none: bugs absent
    };
    const Case cases[] = {
        {"required keys, empty steps", R"({"status":"pass","summary":"ok","steps":[]})", true, std::nullopt},
        {"null bug list", R"({"status":"pass","summary":"ok","steps":[],"bugs":null})", true, std::nullopt},
        {"empty bug list", R"({"status":"pass","summary":"ok","steps":[],"bugs":[]})", true, 0},
        {"full bug", R"({"status":"fail","summary":"s","steps":[{"description":"d","status":"fail","details":"x"}],
            "bugs":[{"title":"t","severity":"high","description":"d","file":"a.swift","line":12}]})",
         true, 1},
        {"unknown step key ignored", R"({"status":"s","summary":"s","steps":[{"description":"d","status":"ok","extra":1}]})",
         true, std::nullopt},
        {"no steps", R"({"status":"pass","summary":"ok"})", false, std::nullopt},
        {"line as text", R"({"status":"s","summary":"s","steps":[],"bugs":[{"title":"t","severity":"s","description":"d","line":"12"}]})",
         false, std::nullopt},
        {"summary of the wrong type", R"({"status":"s","summary":3,"steps":[]})", false, std::nullopt},
        {"not an object", R"([1,2])", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto report = TestReport::decode(c.json);
        // An assertion rather than an expectation, because the lines below dereference the report
        // and may only run once it has decoded.
        ASSERT_EQ(report.ok(), c.decodes);
        if (!c.decodes) continue;
        EXPECT_EQ(report->bugs.has_value(), c.bugCount.has_value());
        if (c.bugCount) {
            EXPECT_EQ(report->bugs->size(), *c.bugCount);
        }
    }
}

TEST(TestReportTest, FailureNamesTheKey) {
    auto report = TestReport::decode(
        R"({"status":"s","summary":"s","steps":[],"bugs":[{"title":"t","severity":"s","description":"d","line":"12"}]})");
    ASSERT_FALSE(report);
    // The message must carry the full path with the array index, so a reader can tell which bug
    // entry held text where a number belongs.
    EXPECT_NE(report.error().message.find("bugs[0].line"), std::string::npos) << report.error().message;
}

}  // namespace
}  // namespace varnel
