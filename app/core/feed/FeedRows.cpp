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
    bool continuesRun = !entries_.empty() && isToolItem(entries_.back().type);
    entries_.push_back({item.id(), item.type()});
    auto kind = kindOf(item);
    if (!kind) return std::nullopt;
    // The row holding the previous tool item is always the last one: nothing after it
    // could have made a row without breaking the run.
    if (*kind == FeedRowKind::toolGroup && continuesRun) {
        rows_.back().items.push_back(item.withoutImage());
        return FeedRowChange{FeedRowChange::Kind::changed, rows_.size() - 1};
    }
    rows_.push_back({*kind, {item.withoutImage()}});
    return FeedRowChange{FeedRowChange::Kind::inserted, rows_.size() - 1};
}

std::optional<std::size_t> FeedRows::rowHolding(const tessik::Uuid& itemId) const {
    for (std::size_t row = rows_.size(); row-- > 0;) {
        const auto& items = rows_[row].items;
        if (std::any_of(items.begin(), items.end(), [&](const FeedItem& i) { return i.id() == itemId; }))
            return row;
    }
    return std::nullopt;
}

std::vector<FeedRowChange> FeedRows::remove(const tessik::Uuid& itemId) {
    auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == itemId; });
    if (entry == entries_.end()) return {};
    return removeAt(static_cast<std::size_t>(entry - entries_.begin()));
}

std::vector<FeedRowChange> FeedRows::removeAt(std::size_t position) {
    if (position >= entries_.size()) return {};
    auto entry = entries_.begin() + static_cast<std::ptrdiff_t>(position);
    auto itemId = entry->id;
    bool wasTool = isToolItem(entry->type);
    std::vector<FeedRowChange> changes;

    if (auto row = rowHolding(itemId)) {
        auto& items = rows_[*row].items;
        std::erase_if(items, [&](const FeedItem& i) { return i.id() == itemId; });
        if (items.empty()) {
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*row));
            changes.push_back({FeedRowChange::Kind::removed, *row});
        } else {
            changes.push_back({FeedRowChange::Kind::changed, *row});
        }
    }
    entries_.erase(entry);

    // A non-tool item that separated two tool runs: the runs join.
    bool joinsRuns = !wasTool && position > 0 && position < entries_.size() &&
                     isToolItem(entries_[position - 1].type) && isToolItem(entries_[position].type);
    if (joinsRuns) {
        auto earlier = rowHolding(entries_[position - 1].id);
        auto later = rowHolding(entries_[position].id);
        if (earlier && later && *later == *earlier + 1) {
            auto& into = rows_[*earlier].items;
            auto& from = rows_[*later].items;
            into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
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
