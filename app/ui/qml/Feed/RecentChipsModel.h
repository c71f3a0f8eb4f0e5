#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <span>
#include <vector>

namespace varnel {
class FeedItem;
}

// The activity strip's chips: the feed's newest items, one row each, the last one the
// newest. A new item changes the rows' texts in place and adds a row only while there are
// fewer than eight, so the strip's chips are built once and then only read their new words.
class RecentChipsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the feed's rows")

public:
    enum Role { ChipTextRole = Qt::UserRole + 1, ColorValueRole, IsNewestRole };

    using QAbstractListModel::QAbstractListModel;

    // Follows the feed as it stands now: its newest items become the chips.
    void show(std::span<const varnel::FeedItem> feed);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Chip {
        QString text;
        int color = 0;  // a DsColor
        bool operator==(const Chip&) const = default;
    };
    std::vector<Chip> chips_;
};
