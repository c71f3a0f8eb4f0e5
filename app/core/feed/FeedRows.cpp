/*
 * Keeps two lists in step: an entry per feed item, and rows that are ranges of positions over
 * those entries. Appending touches the end of both; removing shrinks or drops a row, shifts the
 * rows behind it and may join two tool groups. Positions are shared with the feed, so its appends
 * and removals have to be repeated here in the same order.
 */
#include "core/feed/FeedRows.h"

#include <algorithm>

namespace varnel {

bool FeedRows::isToolItem(FeedItemType type) {
    return type == FeedItemType::toolCall || type == FeedItemType::toolResult;
}

std::optional<FeedRowKind> FeedRows::kindOf(const FeedItem& item) {
    switch (item.type()) {
    case FeedItemType::setup:
        if (item.title() == kSessionIdTitle) return std::nullopt;
        return FeedRowKind::setupEvent;
    case FeedItemType::thinking: return FeedRowKind::thinking;
    case FeedItemType::agentText: return FeedRowKind::agentText;
    case FeedItemType::toolCall:
    case FeedItemType::toolResult: return FeedRowKind::toolGroup;
    case FeedItemType::screenshot: return FeedRowKind::screenshot;
    case FeedItemType::error: return FeedRowKind::error;
    case FeedItemType::complete:
        return item.title() == kFinalReportTitle ? FeedRowKind::finalReport : FeedRowKind::agentRow;
    }
    return std::nullopt;
}

std::optional<FeedRowChange> FeedRows::append(const FeedItem& item) {
    // Must be read before the new entry is pushed, as the last entry would then be the item
    // itself.
    bool continuesRun = !entries_.empty() && isToolItem(entries_.back().type);
    auto position = entries_.size();
    // Recorded even when the item gets no row; otherwise later positions would no longer match the
    // feed's.
    entries_.push_back({item.id(), item.type()});
    auto kind = kindOf(item);
    if (!kind) return std::nullopt;
    // The row holding the previous tool item is always the last one: nothing after it
    // could have made a row without breaking the run.
    if (*kind == FeedRowKind::toolGroup && continuesRun) {
        ++rows_.back().count;
        return FeedRowChange{FeedRowChange::Kind::changed, rows_.size() - 1};
    }
    rows_.push_back({*kind, position});
    return FeedRowChange{FeedRowChange::Kind::inserted, rows_.size() - 1};
}

// Take rows at 0 (one item) and 2 (three items), with a hidden item at 1. Position 4 gives row 1.
// Position 1 steps back to row 0, which ends before 1, so the answer is none.
std::optional<std::size_t> FeedRows::rowHolding(std::size_t position) const {
    // Rows follow the feed's order: the last starting at or before the position.
    auto after = std::upper_bound(rows_.begin(), rows_.end(), position,
                                  [](std::size_t p, const FeedRow& row) { return p < row.first; });
    if (after == rows_.begin()) return std::nullopt;
    auto row = static_cast<std::size_t>(after - rows_.begin()) - 1;
    if (position >= rows_[row].first + rows_[row].count) return std::nullopt;
    return row;
}

std::vector<FeedRowChange> FeedRows::remove(const tessik::Uuid& itemId) {
    auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == itemId; });
    if (entry == entries_.end()) return {};
    return removeAt(static_cast<std::size_t>(entry - entries_.begin()));
}

std::vector<FeedRowChange> FeedRows::removeAt(std::size_t position) {
    if (position >= entries_.size()) return {};
    bool wasTool = isToolItem(entries_[position].type);
    std::vector<FeedRowChange> changes;

    // The lookup works on old positions, so it has to come before the entry is erased.
    if (auto row = rowHolding(position)) {
        if (--rows_[*row].count == 0) {
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*row));
            changes.push_back({FeedRowChange::Kind::removed, *row});
        } else {
            changes.push_back({FeedRowChange::Kind::changed, *row});
        }
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    // A row starting exactly at the position keeps its start, because its next item slides into
    // the gap: a group of three from 2 that loses item 2 is a group of two from 2.
    for (auto& row : rows_)
        if (row.first > position) --row.first;

    // A non-tool item that separated two tool runs: the runs join.
    bool joinsRuns = !wasTool && position > 0 && position < entries_.size() &&
                     isToolItem(entries_[position - 1].type) && isToolItem(entries_[position].type);
    // Take call, result, text, call, with rows (0,2), (2,1), (3,1). Removing position 2 drops row
    // 1 and shifts the last group to start at 2; joining then gives (0,3). The reported steps are
    // removed 1, removed 1, changed 0, each index counted after the step before. A hidden session
    // item between two runs joins them the same way, without the first step.
    if (joinsRuns) {
        auto earlier = rowHolding(position - 1);
        auto later = rowHolding(position);
        if (earlier && later && *later == *earlier + 1) {
            rows_[*earlier].count += rows_[*later].count;
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*later));
            changes.push_back({FeedRowChange::Kind::removed, *later});
            changes.push_back({FeedRowChange::Kind::changed, *earlier});
        }
    }
    return changes;
}

void FeedRows::clear() {
    entries_.clear();
    rows_.clear();
}

}  // namespace varnel
