#pragma once

// The commands under review, a row each, keyed by the command's id: switches and edits
// name the id, never a row number held across a dialog.

#include "core/drawers/FixFlow.h"

#include <QAbstractListModel>

namespace varnel {

class ProposedCommandModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, CommandRole, DescriptionRole, ApprovedRole };

    ProposedCommandModel(FixFlow& flow, QObject* parent = nullptr);
    ~ProposedCommandModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    Q_INVOKABLE void setApproved(const QString& id, bool approved);
    Q_INVOKABLE void edit(const QString& id);

Q_SIGNALS:
    void countChanged();

private:
    FixFlow& flow_;
    Signal<FixFlowChange>::Connection connection_;
};

}  // namespace varnel
