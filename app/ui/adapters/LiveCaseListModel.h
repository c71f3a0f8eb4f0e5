#pragma once

// The run's live test cases as a list model keyed by the case's id, with the roles `id`,
// `name` and `status` (the raw TCStatus). A case whose status moves changes its row in
// place, so a view rebuilds nothing for the others.

#include "adapters/KeyedListModel.h"

#include <QString>

#include <vector>

namespace varnel {

struct LiveTestCase;

struct LiveCaseRow {
    QString id;
    QString name;
    QString status;
    bool operator==(const LiveCaseRow&) const = default;
};

class LiveCaseListModel final : public KeyedListModel<LiveCaseRow> {
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, StatusRole };
    using KeyedListModel::KeyedListModel;
    QHash<int, QByteArray> roleNames() const override;
    // Follows the session's cases.
    void follow(const std::vector<LiveTestCase>& cases);

protected:
    QVariant value(const LiveCaseRow& row, int role) const override;
};

}  // namespace varnel
