#pragma once

// The run's live test cases as a list model keyed by the case's id, with the roles `id`,
// `name` and `status` (the raw TCStatus). A case whose status moves changes its row in
// place, so a view rebuilds nothing for the others. The window makes one over the session;
// the top bar's rail and the device column's dots both show it.

#include "adapters/KeyedListModel.h"
#include "core/platform/Signal.h"

#include <QString>

#include <vector>

namespace varnel {

class AppState;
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
    // Shows what `follow` hands it.
    using KeyedListModel::KeyedListModel;
    // Follows the session's cases as they change; `state` outlives it.
    explicit LiveCaseListModel(AppState& state, QObject* parent = nullptr);
    QHash<int, QByteArray> roleNames() const override;
    void follow(const std::vector<LiveTestCase>& cases);

protected:
    QVariant value(const LiveCaseRow& row, int role) const override;

private:
    ScopedConnection stateConnection_;
};

}  // namespace varnel
