#pragma once

// The test library's three lists as list models for the drawer, keyed by the entries' ids:
// an update removes the rows whose ids left, inserts the new ones and tells changed rows
// in place, so a sync or a save never rebuilds the rows on screen.

#include "core/model/LibraryRecords.h"

#include <QAbstractListModel>

#include <vector>

namespace varnel {

template <typename Entry>
class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Follows `entries` (the library's list as it is now).
    void update(const std::vector<Entry>& entries);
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

class FlowListModel final : public KeyedListModel<TessikFlowRef> {
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, DescriptionRole, StepCountRole };
    using KeyedListModel::KeyedListModel;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant value(const TessikFlowRef& flow, int role) const override;
};

class QAItemListModel final : public KeyedListModel<TessikQAItem> {
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, StatusColorRole, IsHighRole };
    using KeyedListModel::KeyedListModel;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant value(const TessikQAItem& item, int role) const override;
};

class SavedCaseListModel final : public KeyedListModel<SavedTestCase> {
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, ResultColorRole, ResultTextRole, HasResultRole, HasFlowRole };
    using KeyedListModel::KeyedListModel;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant value(const SavedTestCase& testCase, int role) const override;
};

}  // namespace varnel
