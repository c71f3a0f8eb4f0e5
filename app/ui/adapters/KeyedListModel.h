#pragma once

// A list model over entries keyed by their `id`: an update removes the rows whose ids left,
// inserts the new ones and tells changed rows in place, so the rows on screen are rebuilt
// only for what changed (a field being typed in keeps its focus). `Entry` has an `id` and
// an `operator==`.

#include <QAbstractListModel>

#include <algorithm>
#include <vector>

namespace varnel {

template <typename Entry>
class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Follows `entries` (the list as it is now).
    void update(const std::vector<Entry>& entries) {
        auto has = [](const std::vector<Entry>& list, const auto& id) {
            return std::any_of(list.begin(), list.end(), [&](const Entry& e) { return e.id == id; });
        };
        // Rows whose ids left, from the back so positions hold.
        for (int row = static_cast<int>(rows_.size()) - 1; row >= 0; --row) {
            if (has(entries, rows_[static_cast<std::size_t>(row)].id)) continue;
            beginRemoveRows({}, row, row);
            rows_.erase(rows_.begin() + row);
            endRemoveRows();
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& entry = entries[i];
            int row = static_cast<int>(i);
            if (i < rows_.size() && rows_[i].id == entry.id) {
                if (!(rows_[i] == entry)) {
                    rows_[i] = entry;
                    Q_EMIT this->dataChanged(index(row), index(row));
                }
            } else if (!has(rows_, entry.id)) {
                beginInsertRows({}, row, row);
                rows_.insert(rows_.begin() + row, entry);
                endInsertRows();
            } else {
                // Reordered: rare (the lists keep their order), so the rows are rebuilt.
                beginResetModel();
                rows_ = entries;
                endResetModel();
                return;
            }
        }
    }
    const std::vector<Entry>& entries() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
        return value(rows_[static_cast<std::size_t>(index.row())], role);
    }

protected:
    virtual QVariant value(const Entry& entry, int role) const = 0;

private:
    std::vector<Entry> rows_;
};

}  // namespace varnel
