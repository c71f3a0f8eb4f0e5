#pragma once

// The live feed cut into rows: one row per feed item, chosen by its type, except that
// every unbroken run of tool calls and results is one tool-group row. Kept up to date
// item by item, so an append costs the same at any length and rebuilds no row: it adds a
// row or grows the last group. A row holds no copy of its items but where they stand in
// the feed (a group's members are always side by side there). Each change is reported for
// a list model to replay.

#include "core/model/FeedItem.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace varnel {

enum class FeedRowKind {
    setupEvent,
    thinking,
    agentText,
    toolGroup,
    screenshot,
    error,
    agentRow,     // a complete item other than the final report
    finalReport,
};

struct FeedRow {
    FeedRowKind kind;
    // The item shown, or the group's calls and results in feed order: `count` items of the
    // feed from position `first`. Never empty.
    std::size_t first;
    std::size_t count = 1;

    // The row's items in `feed`, the items appended so far; none when the feed given does
    // not reach them.
    std::span<const FeedItem> items(std::span<const FeedItem> feed) const {
        return first + count <= feed.size() ? feed.subspan(first, count) : std::span<const FeedItem>();
    }
};

// One step of a change, applied in order: a row inserted at, changed at or removed from
// `row` (an index into the rows as they stand after the steps before).
struct FeedRowChange {
    enum class Kind { inserted, changed, removed };
    Kind kind;
    std::size_t row;
    bool operator==(const FeedRowChange&) const = default;
};

class FeedRows {
public:
    // The row kind an item of its own gets; none for an item shown by no row (the
    // "session_id" setup item). Tool items are never alone: they form groups.
    static std::optional<FeedRowKind> kindOf(const FeedItem& item);
    static bool isToolItem(FeedItemType type);

    const std::vector<FeedRow>& rows() const { return rows_; }
    // The row's identity: its (first) item's id.
    const tessik::Uuid& idOf(const FeedRow& row) const { return entries_[row.first].id; }

    // The new row, or the grown last group; nothing for an item shown by no row.
    std::optional<FeedRowChange> append(const FeedItem& item);
    // Drops the item's row (or takes it out of its group). When it stood between two tool
    // runs, they become one: the later group's items join the earlier one.
    std::vector<FeedRowChange> remove(const tessik::Uuid& itemId);
    // The same, by the item's position in the feed (as the feed reports removals).
    std::vector<FeedRowChange> removeAt(std::size_t position);
    void clear();

private:
    struct Entry {
        tessik::Uuid id;
        FeedItemType type;
    };
    // The row showing the item at `position`.
    std::optional<std::size_t> rowHolding(std::size_t position) const;

    std::vector<Entry> entries_;  // every item, those without a row included
    std::vector<FeedRow> rows_;
};

}  // namespace varnel
