#include "RecentChipsModel.h"

#include "DsColor.h"
#include "core/feed/CompactLog.h"

#include <algorithm>

void RecentChipsModel::show(std::span<const varnel::FeedItem> feed)
{
    using namespace varnel;
    std::vector<Chip> next;
    for (auto const& item : feed.last(std::min(feed.size(), CompactLog::kChipCount))) {
        next.push_back({QString::fromStdString(CompactLog::compactLogText(item)),
                        static_cast<int>(::DsColor::fromCore(CompactLog::compactLogColor(item.type())))});
    }
    auto before = static_cast<int>(chips_.size());
    auto after = static_cast<int>(next.size());
    auto kept = std::min(before, after);
    auto first = static_cast<int>(std::mismatch(next.begin(), next.begin() + kept, chips_.begin()).first - next.begin());
    // The last row kept stops or starts being the newest when rows come or go.
    if (after != before && kept > 0) first = std::min(first, kept - 1);
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        chips_ = std::move(next);
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows({}, before, after - 1);
        chips_ = std::move(next);
        endInsertRows();
    } else {
        chips_ = std::move(next);
    }
    if (first < kept) Q_EMIT dataChanged(index(first), index(kept - 1));
}

int RecentChipsModel::rowCount(QModelIndex const& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(chips_.size());
}

QVariant RecentChipsModel::data(QModelIndex const& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    auto const& chip = chips_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case ChipTextRole: return chip.text;
    case ColorValueRole: return chip.color;
    case IsNewestRole: return index.row() == rowCount() - 1;
    default: return {};
    }
}

QHash<int, QByteArray> RecentChipsModel::roleNames() const
{
    return {{ChipTextRole, "chipText"}, {ColorValueRole, "colorValue"}, {IsNewestRole, "isNewest"}};
}
