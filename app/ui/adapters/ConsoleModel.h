#pragma once

// The fix console's lines for a lazy list view: a row per line with its colour, appended
// row by row as the flow tells them, so a view only makes delegates for what it shows.

#include "core/drawers/FixFlow.h"

#include <QAbstractListModel>

namespace varnel {

class ConsoleModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { TextRole = Qt::UserRole + 1, ColorRole, OpacityRole };

    ConsoleModel(FixFlow& flow, QObject* parent = nullptr);
    ~ConsoleModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();

private:
    FixFlow& flow_;
    Signal<FixFlowChange>::Connection connection_;
};

}  // namespace varnel
