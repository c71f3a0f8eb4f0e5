/*
 * Mirrors the session's live test cases into rows. On each relevant state change follow() converts
 * the whole list, and update() finds what differs, so only those rows are told to the views.
 */
#include "adapters/LiveCaseListModel.h"

#include "core/model/LiveTestCase.h"
#include "core/state/AppState.h"

namespace varnel {

LiveCaseListModel::LiveCaseListModel(AppState& state, QObject* parent) : KeyedListModel(parent) {
    // Shows the cases already there; the connection only brings later changes.
    follow(state.liveTestCases());
    stateConnection_ = ScopedConnection(state.changed, [this, &state](StateField field) {
        // Other fields change too, and converting every case for them would be wasted work.
        if (field == StateField::liveTestCases) follow(state.liveTestCases());
    });
}

QHash<int, QByteArray> LiveCaseListModel::roleNames() const {
    return {{IdRole, "id"}, {NameRole, "name"}, {StatusRole, "status"}};
}

void LiveCaseListModel::follow(const std::vector<LiveTestCase>& cases) {
    std::vector<LiveCaseRow> rows;
    rows.reserve(cases.size());
    for (const auto& testCase : cases)
        rows.push_back({QString::fromStdString(testCase.id), QString::fromStdString(testCase.description),
                        QString::fromUtf8(rawValue(testCase.status))});
    // With rows a, b and new cases b, c, row a is removed, b stays and c is inserted at row 1.
    update(rows);
}

QVariant LiveCaseListModel::value(const LiveCaseRow& row, int role) const {
    switch (role) {
    case IdRole: return row.id;
    case NameRole: return row.name;
    case StatusRole: return row.status;
    default: return {};
    }
}

}  // namespace varnel
