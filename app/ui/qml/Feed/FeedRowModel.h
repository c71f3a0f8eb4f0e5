#pragma once

#include "CoalescedNotice.h"
#include "RecentChipsModel.h"

#include <QAbstractListModel>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace varnel {
class AppState;
class FeedItem;
struct FeedRow;
struct FeedRowChange;
namespace ToolGroupText {
enum class GroupState;
}
}  // namespace varnel

// The live feed as list rows for the views: one row per item, tool calls and results in
// groups, each with the texts, symbols and colours the core's rules give it. Follows the
// feed append by append (a new row, or the last group growing), so a long run never
// rebuilds the rows already built. A feed's appends reach the views together once the
// events waiting are handled, as one change: a burst of items costs the views one update,
// not one per item. Whether a row is open is kept here by row id, because the list
// destroys rows that scroll out of view.
class FeedRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemCountChanged)
    Q_PROPERTY(RecentChipsModel* recentChips READ recentChips CONSTANT)
    Q_PROPERTY(QString newestItemId READ newestItemId NOTIFY itemCountChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        ItemIdRole,
        TitleRole,
        DetailRole,
        HasDetailRole,
        TimestampRole,
        TypeRole,
        MembersRole,
        // Derived by the core's rules.
        FriendlyTitleRole,
        FriendlyDetailRole,
        IconRole,
        AccentRole,
        DetailLineRole,
        SummaryRole,
        ProviderNameRole,
        ProviderIconRole,
        ProviderColorRole,
        CountRole,
        ReportLinesRole,
        ExpandedRole,
    };

    explicit FeedRowModel(QObject* parent = nullptr);
    ~FeedRowModel() override;

    // Follows `state`'s feed from now on (its items so far included); null lets go.
    void setAppState(varnel::AppState* state);

    // The feed's own changes, for a model fed without an AppState (the gallery, tests).
    void append(const varnel::FeedItem& item);
    void append(std::span<const varnel::FeedItem> items);
    void removeAt(std::size_t position);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void toggleExpanded(int row);

    int itemCount() const;
    // The activity strip's chips, following the items the rows show.
    RecentChipsModel* recentChips() const { return chips_; }
    QString newestItemId() const;

Q_SIGNALS:
    void itemCountChanged();

private:
    void apply(const varnel::FeedRowChange& change);
    // The item count and the chips, after the items shown changed.
    void tellItemsChanged();
    // The feed's items that arrived since the last call, told to the views as one change.
    void takeArrivals();
    bool isExpanded(const varnel::FeedRow& row) const;
    // A run or a follow-up goes on (never in a model without an AppState: a recorded run).
    bool runGoesOn() const;
    bool isToolGroup(std::size_t row) const;
    // Whether the group's tools may still be at work, which its badge tells.
    varnel::ToolGroupText::GroupState groupState(int row) const;
    // The last row's badge, if it is a group, after the run began or ended or the last row went.
    void tellLastGroupChanged();
    // The items the rows show: the AppState's taken so far, else the model's own.
    std::span<const varnel::FeedItem> shownItems() const;

    struct Feed;
    std::unique_ptr<Feed> feed_;
    QSet<QString> toggled_;  // rows whose open state differs from their start
    RecentChipsModel* chips_;
    varnel::AppState* state_ = nullptr;
    std::uint64_t connection_ = 0;
    std::uint64_t stateConnection_ = 0;
    std::size_t arrived_ = 0;  // the AppState's items this model has taken
    CoalescedNotice arrivals_{[this] { takeArrivals(); }};
    // The rows the views know of: changes reach the rows first and the views after.
    int shownRows_ = 0;
};
