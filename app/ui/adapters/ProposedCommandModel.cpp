/*
 * Shows the flow's proposed commands as list rows without keeping a copy: rowCount() and data()
 * read the flow at each call. The flow's changes come in through one handler, which turns a reset
 * of the commands into a model reset and a change to one command into dataChanged for its row.
 * Approvals and edits go to the flow by id.
 */
#include "adapters/ProposedCommandModel.h"

namespace varnel {

ProposedCommandModel::ProposedCommandModel(FixFlow& flow, QObject* parent) : QAbstractListModel(parent), flow_(flow) {
    connection_ = flow_.changed.connect([this](const FixFlowChange& change) {
        if (change.kind == FixFlowChange::Kind::commandsReset) {
            // Nothing stands between the two calls because the rows live in the flow; the reset
            // only makes views read them again.
            beginResetModel();
            endResetModel();
            Q_EMIT countChanged();
        } else if (change.kind == FixFlowChange::Kind::commandChanged) {
            auto at = index(static_cast<int>(change.index));
            Q_EMIT dataChanged(at, at);
        }
    });
}

// The handler holds `this`, so it has to leave the signal before this object is gone.
ProposedCommandModel::~ProposedCommandModel() { flow_.changed.disconnect(connection_); }

int ProposedCommandModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(flow_.proposedCommands().size());
}

QVariant ProposedCommandModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& command = flow_.proposedCommands()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case IdRole:
        return QString::fromStdString(command.id.toString());
    case CommandRole:
        return QString::fromStdString(command.command);
    case DescriptionRole:
        return QString::fromStdString(command.description);
    case ApprovedRole:
        return command.approved;
    default:
        return {};
    }
}

QHash<int, QByteArray> ProposedCommandModel::roleNames() const {
    return {{IdRole, "commandId"}, {CommandRole, "command"}, {DescriptionRole, "commandDescription"},
            {ApprovedRole, "approved"}};
}

void ProposedCommandModel::setApproved(const QString& id, bool approved) {
    // Text that does not parse as a UUID is ignored.
    if (auto uuid = tessik::Uuid::fromString(id.toStdString())) flow_.setApproved(*uuid, approved);
}

void ProposedCommandModel::edit(const QString& id) {
    if (auto uuid = tessik::Uuid::fromString(id.toStdString())) flow_.editCommand(*uuid);
}

}  // namespace varnel
