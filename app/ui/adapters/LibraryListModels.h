#pragma once

// The test library's three lists as list models for the drawer, keyed by the entries' ids,
// so a sync or a save never rebuilds the rows on screen.

#include "core/model/LibraryRecords.h"

#include "adapters/KeyedListModel.h"

namespace varnel {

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
