#include "core/feed/FeedRows.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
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

// Rows beside the feed they index, as a list model holds them.
struct Feed {
    std::vector<FeedItem> items;
    FeedRows rows;

    std::optional<FeedRowChange> append(FeedItem item) {
        items.push_back(std::move(item));
        return rows.append(items.back());
    }
    std::vector<FeedRowChange> remove(const tessik::Uuid& id) {
        std::erase_if(items, [&](const FeedItem& item) { return item.id() == id; });
        return rows.remove(id);
    }
    // Each row as "<kind>:<titles joined by +>", for comparing whole feeds at a glance.
    std::vector<std::string> describe() const {
        static const char* kNames[] = {"setup", "thinking", "text", "group", "shot", "error", "agent", "report"};
        std::vector<std::string> lines;
        for (const auto& row : rows.rows()) {
            std::string text = std::string(kNames[static_cast<int>(row.kind)]) + ":";
            auto members = row.items(items);
            for (std::size_t i = 0; i < members.size(); ++i) text += (i ? "+" : "") + members[i].title();
            lines.push_back(text);
        }
        return lines;
    }
};

Feed feedOf(const std::vector<Step>& steps) {
    Feed feed;
    for (const auto& step : steps) feed.append(FeedItem(step.type, step.title));
    return feed;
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
    for (const auto& c : cases) EXPECT_EQ(feedOf(c.feed).describe(), c.rows) << c.name;
}

TEST(FeedRows, AppendsReportANewRowOrTheGrowingGroup) {
    Feed feed;
    EXPECT_EQ(feed.append(FeedItem(T::setup, "Pre-warming")), (FeedRowChange{Change::inserted, 0}));
    EXPECT_EQ(feed.append(FeedItem(T::toolCall, "tap")), (FeedRowChange{Change::inserted, 1}));
    EXPECT_EQ(feed.append(FeedItem(T::toolResult, "ok")), (FeedRowChange{Change::changed, 1}));
    EXPECT_EQ(feed.append(FeedItem(T::setup, "session_id")), std::nullopt);
    EXPECT_EQ(feed.append(FeedItem(T::toolCall, "swipe")), (FeedRowChange{Change::inserted, 2}));
    // The group keeps its first item's identity as it grows.
    auto id = feed.rows.idOf(feed.rows.rows()[2]);
    EXPECT_EQ(id, feed.items[4].id());
    feed.append(FeedItem(T::toolResult, "ok"));
    EXPECT_EQ(feed.rows.idOf(feed.rows.rows()[2]), id);
    // A feed that does not reach a row's items gives none (it was cut before the rows heard).
    EXPECT_TRUE(feed.rows.rows()[2].items(std::span(feed.items).first(5)).empty());
}

TEST(FeedRows, RemovingTheThinkingBetweenTwoRunsMergesThem) {
    Feed rows;
    rows.append(FeedItem(T::agentText, "before"));
    rows.append(FeedItem(T::toolCall, "a"));
    FeedItem thinking(T::thinking, "th");
    rows.append(thinking);
    rows.append(FeedItem(T::toolResult, "b"));
    rows.append(FeedItem(T::agentText, "after"));
    ASSERT_EQ(rows.describe(), (std::vector<std::string>{"text:before", "group:a", "thinking:th", "group:b", "text:after"}));

    auto changes = rows.remove(thinking.id());
    EXPECT_EQ(changes, (std::vector<FeedRowChange>{{Change::removed, 2}, {Change::removed, 2}, {Change::changed, 1}}));
    EXPECT_EQ(rows.describe(), (std::vector<std::string>{"text:before", "group:a+b", "text:after"}));
    // Later tool items join the merged group only if nothing came between.
    EXPECT_EQ(rows.append(FeedItem(T::toolCall, "c")), (FeedRowChange{Change::inserted, 3}));
}

TEST(FeedRows, RemovalAtTheEdgesAndOfRowlessItems) {
    // Tool call, thinking, tool result, then the thinking removed: one group of two.
    Feed rows;
    rows.append(FeedItem(T::toolCall, "a"));
    FeedItem thinking(T::thinking, "th");
    rows.append(thinking);
    rows.append(FeedItem(T::toolResult, "b"));
    rows.remove(thinking.id());
    EXPECT_EQ(rows.describe(), (std::vector<std::string>{"group:a+b"}));
    // The grown group goes on growing.
    EXPECT_EQ(rows.append(FeedItem(T::toolResult, "c")), (FeedRowChange{Change::changed, 0}));

    // A thinking item last in the feed just goes.
    FeedItem last(T::thinking, "th");
    rows.append(last);
    EXPECT_EQ(rows.remove(last.id()), (std::vector<FeedRowChange>{{Change::removed, 1}}));
    // ...and the run it had ended continues again.
    EXPECT_EQ(rows.append(FeedItem(T::toolCall, "d")), (FeedRowChange{Change::changed, 0}));

    // A rowless item between two runs: the runs join without a row of its own going.
    Feed split;
    split.append(FeedItem(T::toolCall, "a"));
    FeedItem session(T::setup, "session_id");
    split.append(session);
    split.append(FeedItem(T::toolCall, "b"));
    EXPECT_EQ(split.remove(session.id()), (std::vector<FeedRowChange>{{Change::removed, 1}, {Change::changed, 0}}));
    EXPECT_EQ(split.describe(), (std::vector<std::string>{"group:a+b"}));

    // A member taken out of its group; an unknown id changes nothing.
    FeedItem member(T::toolResult, "m");
    split.append(member);
    EXPECT_EQ(split.remove(member.id()), (std::vector<FeedRowChange>{{Change::changed, 0}}));
    EXPECT_TRUE(split.remove(tessik::Uuid::random()).empty());
    split.rows.clear();
    split.items.clear();
    EXPECT_TRUE(split.rows.rows().empty());
    EXPECT_EQ(split.append(FeedItem(T::toolCall, "x")), (FeedRowChange{Change::inserted, 0}));
}

}  // namespace
}  // namespace varnel
