/*
 * Presents the fix flow's console lines as a flat Qt list model. It stores no lines itself: row
 * counts and cell values are read from the flow at each call, while the flow's change signal is
 * turned into row insertions or a full reset, each followed by countChanged.
 */
#include "adapters/ConsoleModel.h"

namespace varnel {

ConsoleModel::ConsoleModel(FixFlow& flow, QObject* parent) : QAbstractListModel(parent), flow_(flow) {
    connection_ = flow_.changed.connect([this](const FixFlowChange& change) {
        if (change.kind == FixFlowChange::Kind::linesAppended) {
            int row = static_cast<int>(change.index);
            beginInsertRows({}, row, row);
            endInsertRows();
            Q_EMIT countChanged();
        } else if (change.kind == FixFlowChange::Kind::linesCleared) {
            beginResetModel();
            endResetModel();
            Q_EMIT countChanged();
        }
    });
}

// The connected lambda holds this, so the connection must end before the model does.
ConsoleModel::~ConsoleModel() { flow_.changed.disconnect(connection_); }

int ConsoleModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(flow_.consoleLines().size());
}

QVariant ConsoleModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& line = flow_.consoleLines()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case TextRole:
        return QString::fromStdString(line);
    case ColorRole:
        return static_cast<int>(FixFlow::lineColor(line).color);
    case OpacityRole:
        return FixFlow::lineColor(line).opacity;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConsoleModel::roleNames() const {
    return {{TextRole, "line"}, {ColorRole, "lineColor"}, {OpacityRole, "lineOpacity"}};
}

}  // namespace varnel
