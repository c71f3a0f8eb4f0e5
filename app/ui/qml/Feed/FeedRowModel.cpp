#include "FeedRowModel.h"

#include "DsColor.h"
#include "core/feed/FeedRowText.h"
#include "core/feed/FeedRows.h"
#include "core/feed/MarkdownLines.h"
#include "core/feed/ToolGroupText.h"
#include "core/state/AppState.h"

#include <QDateTime>
#include <QVariantMap>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

using namespace varnel;

// A colour for QML: the value of the QML DsColor (not the core enum) it compares with.
int colorValue(varnel::DsColor color)
{
    return static_cast<int>(::DsColor::fromCore(color));
}

QString qs(std::string const& text)
{
    return QString::fromStdString(text);
}

char const* kindName(FeedRowKind kind)
{
    switch (kind) {
    case FeedRowKind::setupEvent: return "setup";
    case FeedRowKind::thinking: return "thinking";
    case FeedRowKind::agentText: return "agentText";
    case FeedRowKind::toolGroup: return "toolGroup";
    case FeedRowKind::screenshot: return "screenshot";
    case FeedRowKind::error: return "error";
    case FeedRowKind::agentRow: return "agentRow";
    case FeedRowKind::finalReport: return "finalReport";
    }
    return "agentRow";
}

char const* lineKindName(MarkdownLines::LineKind kind)
{
    switch (kind) {
    case MarkdownLines::LineKind::blank: return "blank";
    case MarkdownLines::LineKind::divider: return "divider";
    case MarkdownLines::LineKind::heading: return "heading";
    case MarkdownLines::LineKind::subheading: return "subheading";
    case MarkdownLines::LineKind::tableRow: return "tableRow";
    case MarkdownLines::LineKind::quote: return "quote";
    case MarkdownLines::LineKind::body: return "body";
    }
    return "body";
}

QVariant optionalText(std::optional<std::string> const& text)
{
    return text ? QVariant(qs(*text)) : QVariant();
}

QVariantList memberLines(std::span<FeedItem const> items)
{
    QVariantList members;
    for (auto const& item : items) {
        members.append(QVariantMap{
            {"itemId", qs(item.id().toString())},
            {"isCall", item.type() == FeedItemType::toolCall},
            {"name", qs(ToolGroupText::friendlyToolName(item.title()))},
            {"hasDetail", item.detail().has_value()},
            {"detail", item.detail() ? qs(ToolGroupText::friendlyToolDetail(*item.detail())) : QString()},
        });
    }
    return members;
}

QVariantList reportLines(FeedItem const& item)
{
    QVariantList lines;
    if (!item.detail()) return lines;
    for (auto const& line : MarkdownLines::reportLines(*item.detail())) {
        lines.append(QVariantMap{
            {"kind", lineKindName(line.kind)},
            {"text", qs(line.text)},
            {"color", colorValue(line.color.color)},
            {"opacity", line.color.opacity},
        });
    }
    return lines;
}

}  // namespace

struct FeedRowModel::Feed {
    FeedRows rows;
    std::vector<FeedItem> items;  // the feed as it stands, when no AppState holds it
};

FeedRowModel::FeedRowModel(QObject* parent)
    : QAbstractListModel(parent)
    , feed_(std::make_unique<Feed>())
    , chips_(new RecentChipsModel(this))
{
}

std::span<FeedItem const> FeedRowModel::shownItems() const
{
    // (Other listeners of a change may ask before this model has heard of it.)
    if (state_) return std::span(state_->feedItems()).first(std::min(arrived_, state_->feedItems().size()));
    return feed_->items;
}

int FeedRowModel::itemCount() const
{
    return static_cast<int>(shownItems().size());
}

FeedRowModel::~FeedRowModel()
{
    setAppState(nullptr);
}

void FeedRowModel::setAppState(AppState* state)
{
    if (state_) {
        state_->feedChanged.disconnect(connection_);
        state_->changed.disconnect(stateConnection_);
    }
    state_ = state;
    clear();
    if (!state_) return;
    takeArrivals();
    stateConnection_ = state_->changed.connect([this](StateField field) {
        if (field == StateField::isRunning) tellLastGroupChanged();
    });
    connection_ = state_->feedChanged.connect([this](FeedChange change) {
        switch (change.kind) {
        case FeedChange::Kind::appended:
            arrivals_.post();
            break;
        // An item still waiting to be taken just goes with the feed.
        case FeedChange::Kind::removed:
            if (change.index < arrived_) removeAt(change.index);
            break;
        case FeedChange::Kind::cleared:
            clear();
            break;
        }
    });
}

void FeedRowModel::takeArrivals()
{
    if (!state_) return;
    auto const& items = state_->feedItems();
    if (arrived_ >= items.size()) return;
    auto waiting = std::span(items).subspan(std::exchange(arrived_, items.size()));
    append(waiting);
}

void FeedRowModel::apply(FeedRowChange const& change)
{
    auto row = static_cast<int>(change.row);
    switch (change.kind) {
    case FeedRowChange::Kind::inserted:
        beginInsertRows({}, row, row);
        ++shownRows_;
        endInsertRows();
        break;
    case FeedRowChange::Kind::changed: emit dataChanged(index(row), index(row)); break;
    case FeedRowChange::Kind::removed:
        beginRemoveRows({}, row, row);
        --shownRows_;
        endRemoveRows();
        break;
    }
}

void FeedRowModel::append(FeedItem const& item)
{
    append(std::span(&item, 1));
}

void FeedRowModel::append(std::span<FeedItem const> items)
{
    if (items.empty()) return;
    // The rows first; the views then hear of the new ones and of those they know that changed
    // (grown, or no longer the last), once each.
    auto firstChanged = std::numeric_limits<std::size_t>::max();
    for (auto const& item : items) {
        if (!state_) feed_->items.push_back(item.withoutImage());
        auto change = feed_->rows.append(item);
        if (change && change->kind == FeedRowChange::Kind::changed) firstChanged = std::min(firstChanged, change->row);
    }
    auto known = static_cast<std::size_t>(shownRows_);
    auto total = static_cast<int>(feed_->rows.rows().size());
    if (total > shownRows_) {
        beginInsertRows({}, shownRows_, total - 1);
        shownRows_ = total;
        endInsertRows();
        // A row after the last one known ends that one's work.
        if (known > 0 && runGoesOn() && isToolGroup(known - 1)) firstChanged = std::min(firstChanged, known - 1);
    }
    if (firstChanged < known) emit dataChanged(index(static_cast<int>(firstChanged)), index(static_cast<int>(known) - 1));
    tellItemsChanged();
}

void FeedRowModel::removeAt(std::size_t position)
{
    // An AppState has dropped its item already: the count follows it.
    if (state_) {
        if (position >= arrived_) return;
        --arrived_;
    } else {
        if (position >= feed_->items.size()) return;
        feed_->items.erase(feed_->items.begin() + static_cast<std::ptrdiff_t>(position));
    }
    for (auto const& change : feed_->rows.removeAt(position)) apply(change);
    tellLastGroupChanged();
    tellItemsChanged();
}

void FeedRowModel::clear()
{
    beginResetModel();
    feed_->rows.clear();
    feed_->items.clear();
    toggled_.clear();
    shownRows_ = 0;
    arrived_ = 0;
    endResetModel();
    tellItemsChanged();
}

int FeedRowModel::rowCount(QModelIndex const& parent) const
{
    return parent.isValid() ? 0 : shownRows_;
}

bool FeedRowModel::isExpanded(FeedRow const& row) const
{
    // A new report starts open; every other row starts closed.
    bool startsOpen = row.kind == FeedRowKind::finalReport;
    return startsOpen != toggled_.contains(qs(feed_->rows.idOf(row).toString()));
}

bool FeedRowModel::runGoesOn() const
{
    return state_ && state_->isRunning();
}

bool FeedRowModel::isToolGroup(std::size_t row) const
{
    auto const& rows = feed_->rows.rows();
    return row < rows.size() && rows[row].kind == FeedRowKind::toolGroup;
}

ToolGroupText::GroupState FeedRowModel::groupState(int row) const
{
    return ToolGroupText::groupState(row + 1 == rowCount(), runGoesOn());
}

void FeedRowModel::tellLastGroupChanged()
{
    auto const last = rowCount() - 1;
    if (last >= 0 && isToolGroup(static_cast<std::size_t>(last))) emit dataChanged(index(last), index(last));
}

QVariant FeedRowModel::data(QModelIndex const& index, int role) const
{
    // Between the steps of one change the views may still ask for a row that has gone.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()
        || index.row() >= static_cast<int>(feed_->rows.rows().size()))
        return {};
    auto const& row = feed_->rows.rows()[static_cast<std::size_t>(index.row())];
    // The feed told of a removal or a clear before the rows heard of it: nothing to show.
    auto items = row.items(shownItems());
    if (items.empty()) return {};
    auto const& item = items.front();
    auto provider = [&] { return ToolGroupText::provider(items, groupState(index.row())); };
    switch (role) {
    case KindRole: return QString::fromLatin1(kindName(row.kind));
    case ItemIdRole: return qs(feed_->rows.idOf(row).toString());
    case TitleRole: return qs(item.title());
    case DetailRole: return optionalText(item.detail());
    case HasDetailRole: return item.detail().has_value() && !item.detail()->empty();
    case TimestampRole:
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(item.timestamp().unixSeconds() * 1000.0));
    case TypeRole: {
        auto name = feedItemTypeName(item.type());
        return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    case MembersRole: return row.kind == FeedRowKind::toolGroup ? memberLines(items) : QVariantList();
    case FriendlyTitleRole: return qs(SetupText::friendlyTitle(item.title()));
    case FriendlyDetailRole: return optionalText(SetupText::friendlyDetail(item.detail()));
    case IconRole:
        return row.kind == FeedRowKind::setupEvent ? qs(SetupText::iconForSetup(item.title()))
                                                   : qs(AgentRowText::lookFor(item.type()).symbol);
    case AccentRole: return colorValue(AgentRowText::lookFor(item.type()).accent);
    case DetailLineRole: return optionalText(AgentRowText::detailLine(item.detail()));
    case SummaryRole: return qs(ToolGroupText::headerSummary(ToolGroupText::summary(items)));
    case ProviderNameRole: return qs(provider().name);
    case ProviderIconRole: return qs(provider().icon);
    case ProviderColorRole: return colorValue(provider().color);
    case CountRole: return static_cast<int>(items.size());
    case ReportLinesRole: return row.kind == FeedRowKind::finalReport ? reportLines(item) : QVariantList();
    case ExpandedRole: return isExpanded(row);
    default: return {};
    }
}

QHash<int, QByteArray> FeedRowModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {ItemIdRole, "itemId"},
        {TitleRole, "title"},
        {DetailRole, "detail"},
        {HasDetailRole, "hasDetail"},
        {TimestampRole, "timestamp"},
        {TypeRole, "type"},
        {MembersRole, "members"},
        {FriendlyTitleRole, "friendlyTitle"},
        {FriendlyDetailRole, "friendlyDetail"},
        {IconRole, "icon"},
        {AccentRole, "accent"},
        {DetailLineRole, "detailLine"},
        {SummaryRole, "summary"},
        {ProviderNameRole, "providerName"},
        {ProviderIconRole, "providerIcon"},
        {ProviderColorRole, "providerColor"},
        {CountRole, "count"},
        {ReportLinesRole, "reportLines"},
        {ExpandedRole, "expanded"},
    };
}

void FeedRowModel::toggleExpanded(int row)
{
    if (row < 0 || row >= rowCount()) return;
    auto id = qs(feed_->rows.idOf(feed_->rows.rows()[static_cast<std::size_t>(row)]).toString());
    if (!toggled_.remove(id)) toggled_.insert(id);
    emit dataChanged(index(row), index(row), {ExpandedRole});
}

void FeedRowModel::tellItemsChanged()
{
    chips_->show(shownItems());
    emit itemCountChanged();
}

QString FeedRowModel::newestItemId() const
{
    auto items = shownItems();
    return items.empty() ? QString() : qs(items.back().id().toString());
}
