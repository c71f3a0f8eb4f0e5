#include "core/feed/FeedRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel {
namespace {

using Kind = FeedRowKind;
using Change = FeedRowChange::Kind;
using T = FeedItemType;

struct Step {
    T type;
    std::string title;
};

// A row as "<kind>:<titles joined by +>", for comparing whole feeds at a glance.
std::string describe(const FeedRow& row) {
    static const char* kNames[] = {"setup", "thinking", "text", "group", "shot", "error", "agent", "report"};
    std::string text = std::string(kNames[static_cast<int>(row.kind)]) + ":";
    for (std::size_t i = 0; i < row.items.size(); ++i) text += (i ? "+" : "") + row.items[i].title();
    return text;
}

std::vector<std::string> describe(const FeedRows& rows) {
    std::vector<std::string> lines;
    for (const auto& row : rows.rows()) lines.push_back(describe(row));
    return lines;
}

FeedRows rowsOf(const std::vector<Step>& steps) {
    FeedRows rows;
    for (const auto& step : steps) rows.append(FeedItem(step.type, step.title));
    return rows;
}

TEST(FeedRows, DispatchAndGrouping) {
    struct Case {
        const char* name;
        std::vector<Step> feed;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases{
        {"empty feed", {}, {}},
        {"a feed that starts with tools",
         {{T::toolCall, "tap"}, {T::toolResult, "r"}, {T::toolCall, "swipe"}, {T::agentText, "Hi"}},
         {"group:tap+r+swipe", "text:Hi"}},
        {"two groups around a text",
         {{T::toolCall, "a"}, {T::toolResult, "b"}, {T::agentText, "t"}, {T::toolCall, "c"}, {T::toolResult, "d"}},
         {"group:a+b", "text:t", "group:c+d"}},
        {"results only", {{T::setup, "s"}, {T::toolResult, "r1"}, {T::toolResult, "r2"}}, {"setup:s", "group:r1+r2"}},
        {"the session id row renders nothing but still ends a run",
         {{T::toolCall, "a"}, {T::setup, "session_id"}, {T::toolCall, "b"}, {T::setup, "session_id here"}},
         {"group:a", "group:b", "setup:session_id here"}},
        {"the final report is matched exactly",
         {{T::complete, "Final Report"}, {T::complete, "Test Complete"}, {T::complete, "final report"},
          {T::complete, "Final Report 2"}},
         {"report:Final Report", "agent:Test Complete", "agent:final report", "agent:Final Report 2"}},
        {"every other kind",
         {{T::thinking, "th"}, {T::thinking, "th"}, {T::screenshot, "sh"}, {T::error, "er"}},
         {"thinking:th", "thinking:th", "shot:sh", "error:er"}},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(rowsOf(c.feed)), c.rows) << c.name;
}

TEST(FeedRows, AppendsReportANewRowOrTheGrowingGroup) {
    FeedRows rows;
    EXPECT_EQ(rows.append(FeedItem(T::setup, "Pre-warming")), (FeedRowChange{Change::inserted, 0}));
    EXPECT_EQ(rows.append(FeedItem(T::toolCall, "tap")), (FeedRowChange{Change::inserted, 1}));
    EXPECT_EQ(rows.append(FeedItem(T::toolResult, "ok")), (FeedRowChange{Change::changed, 1}));
    EXPECT_EQ(rows.append(FeedItem(T::setup, "session_id")), std::nullopt);
    EXPECT_EQ(rows.append(FeedItem(T::toolCall, "swipe")), (FeedRowChange{Change::inserted, 2}));
    // The group keeps its first item's identity as it grows.
    auto id = rows.rows()[2].id();
    rows.append(FeedItem(T::toolResult, "ok"));
    EXPECT_EQ(rows.rows()[2].id(), id);
}

TEST(FeedRows, AGroupKeepsNoImages) {
    FeedRows rows;
    rows.append(FeedItem(T::toolResult, "shot", "@@screenshot@@", std::string(1000, 'A')));
    EXPECT_FALSE(rows.rows()[0].items[0].imageBase64.has_value());
}

TEST(FeedRows, RemovingTheThinkingBetweenTwoRunsMergesThem) {
    FeedRows rows;
    rows.append(FeedItem(T::agentText, "before"));
    rows.append(FeedItem(T::toolCall, "a"));
    FeedItem thinking(T::thinking, "th");
    rows.append(thinking);
    rows.append(FeedItem(T::toolResult, "b"));
    rows.append(FeedItem(T::agentText, "after"));
    ASSERT_EQ(describe(rows), (std::vector<std::string>{"text:before", "group:a", "thinking:th", "group:b", "text:after"}));

    auto changes = rows.remove(thinking.id());
    EXPECT_EQ(changes, (std::vector<FeedRowChange>{{Change::removed, 2}, {Change::removed, 2}, {Change::changed, 1}}));
    EXPECT_EQ(describe(rows), (std::vector<std::string>{"text:before", "group:a+b", "text:after"}));
    // Later tool items join the merged group only if nothing came between.
    EXPECT_EQ(rows.append(FeedItem(T::toolCall, "c")), (FeedRowChange{Change::inserted, 3}));
}

TEST(FeedRows, RemovalAtTheEdgesAndOfRowlessItems) {
    // Tool call, thinking, tool result, then the thinking removed: one group of two.
    FeedRows rows;
    rows.append(FeedItem(T::toolCall, "a"));
    FeedItem thinking(T::thinking, "th");
    rows.append(thinking);
    rows.append(FeedItem(T::toolResult, "b"));
    rows.remove(thinking.id());
    EXPECT_EQ(describe(rows), (std::vector<std::string>{"group:a+b"}));
    // The grown group goes on growing.
    EXPECT_EQ(rows.append(FeedItem(T::toolResult, "c")), (FeedRowChange{Change::changed, 0}));

    // A thinking item last in the feed just goes.
    FeedItem last(T::thinking, "th");
    rows.append(last);
    EXPECT_EQ(rows.remove(last.id()), (std::vector<FeedRowChange>{{Change::removed, 1}}));
    // ...and the run it had ended continues again.
    EXPECT_EQ(rows.append(FeedItem(T::toolCall, "d")), (FeedRowChange{Change::changed, 0}));

    // A rowless item between two runs: the runs join without a row of its own going.
    FeedRows split;
    split.append(FeedItem(T::toolCall, "a"));
    FeedItem session(T::setup, "session_id");
    split.append(session);
    split.append(FeedItem(T::toolCall, "b"));
    EXPECT_EQ(split.remove(session.id()), (std::vector<FeedRowChange>{{Change::removed, 1}, {Change::changed, 0}}));
    EXPECT_EQ(describe(split), (std::vector<std::string>{"group:a+b"}));

    // A member taken out of its group; an unknown id changes nothing.
    FeedItem member(T::toolResult, "m");
    split.append(member);
    EXPECT_EQ(split.remove(member.id()), (std::vector<FeedRowChange>{{Change::changed, 0}}));
    EXPECT_TRUE(split.remove(tessik::Uuid::random()).empty());
    split.clear();
    EXPECT_TRUE(split.rows().empty());
    EXPECT_EQ(split.append(FeedItem(T::toolCall, "x")), (FeedRowChange{Change::inserted, 0}));
}

}  // namespace
}  // namespace varnel
