// The feed's list model follows the feed row by row: a new row is an insertion, a
// growing group a change of that row, a removed thinking item a removal (and a merge of
// the groups it separated), a cleared feed a reset.
#include "FeedRowModel.h"

#include "core/model/FeedItem.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using varnel::FeedItem;
using varnel::FeedItemType;

TEST(FeedRowModel, SignalsFollowTheFeed)
{
    FeedRowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.append(FeedItem(FeedItemType::toolCall, "tap"));
    model.append(FeedItem(FeedItemType::thinking, "Thinking..."));
    model.append(FeedItem(FeedItemType::toolResult, "done"));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(inserted.count(), 3);

    model.append(FeedItem(FeedItemType::toolResult, "more"));
    EXPECT_EQ(inserted.count(), 3);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 2);
    EXPECT_EQ(model.data(model.index(2), FeedRowModel::CountRole).toInt(), 2);

    // The thinking item goes: its row and the later group's row are removed, the earlier
    // group takes the results.
    model.removeAt(1);
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0), FeedRowModel::CountRole).toInt(), 3);
    EXPECT_EQ(model.itemCount(), 3);

    model.clear();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.itemCount(), 0);
}

// Items that arrive together reach the views as one insertion of all their rows, and the
// group they grow as one change, however many items there are.
TEST(FeedRowModel, ABurstIsOneInsertionAndOneChange)
{
    FeedRowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.append(FeedItem(FeedItemType::toolCall, "tap"));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy counted(&model, &FeedRowModel::itemCountChanged);

    std::vector<FeedItem> burst;
    for (int i = 0; i < 500; ++i) burst.emplace_back(FeedItemType::toolResult, "done");
    for (int i = 0; i < 500; ++i) {
        burst.emplace_back(FeedItemType::agentText, "step");
        burst.emplace_back(FeedItemType::toolCall, "tap");
    }
    model.append(burst);
    EXPECT_EQ(model.rowCount(), 1001);
    EXPECT_EQ(model.itemCount(), 1501);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.last().at(1).toInt(), 1);
    EXPECT_EQ(inserted.last().at(2).toInt(), 1000);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), 0);
    EXPECT_EQ(model.data(model.index(0), FeedRowModel::CountRole).toInt(), 501);
    EXPECT_EQ(counted.count(), 1);
}

TEST(FeedRowModel, OpenStateIsKeptByRowAndTheReportStartsOpen)
{
    FeedRowModel model;
    model.append(FeedItem(FeedItemType::toolCall, "tap"));
    model.append(FeedItem(FeedItemType::complete, "Final Report", "## Summary\nPASS"));
    EXPECT_FALSE(model.data(model.index(0), FeedRowModel::ExpandedRole).toBool());
    EXPECT_TRUE(model.data(model.index(1), FeedRowModel::ExpandedRole).toBool());
    model.toggleExpanded(0);
    model.toggleExpanded(1);
    model.append(FeedItem(FeedItemType::agentText, "after"));
    EXPECT_TRUE(model.data(model.index(0), FeedRowModel::ExpandedRole).toBool());
    EXPECT_FALSE(model.data(model.index(1), FeedRowModel::ExpandedRole).toBool());
}

// The report's lines reach the view as the core's escaped text, never as markup of the
// agent's own.
TEST(FeedRowModel, ReportLinesCarryOnlyEscapedText)
{
    FeedRowModel model;
    model.append(FeedItem(FeedItemType::complete, "Final Report", "<img src=http://x/y.png> [go](varnel://run?autorun=1)"));
    auto const lines = model.data(model.index(0), FeedRowModel::ReportLinesRole).toList();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].toMap().value("text").toString(), QStringLiteral("&lt;img src=http://x/y.png&gt; go"));
}

// The chips as the strip reads them: "text" per row, "*" after the newest.
QStringList chipsOf(RecentChipsModel const& chips)
{
    QStringList texts;
    for (int row = 0; row < chips.rowCount(); ++row) {
        auto index = chips.index(row);
        texts << chips.data(index, RecentChipsModel::ChipTextRole).toString()
                + (chips.data(index, RecentChipsModel::IsNewestRole).toBool() ? "*" : "");
    }
    return texts;
}

// What a view shows of the chips when it reads only what the model's signals tell it of.
struct ChipsView {
    explicit ChipsView(RecentChipsModel const& model)
        : chips(model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](QModelIndex const&, int first, int last) {
            for (int row = first; row <= last; ++row) shown.insert(row, read(row));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](QModelIndex const&, int first, int last) {
            shown.remove(first, last - first + 1);
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](QModelIndex const& from, QModelIndex const& to) {
            for (int row = from.row(); row <= to.row(); ++row) shown[row] = read(row);
        });
    }
    QString read(int row) const { return chipsOf(chips).at(row); }
    RecentChipsModel const& chips;
    QStringList shown;
};

TEST(FeedRowModel, ChipsAreTheNewestEight)
{
    FeedRowModel model;
    for (int i = 0; i < 9; ++i)
        model.append(FeedItem(FeedItemType::setup, "Pre-warming " + std::to_string(i)));
    auto const& chips = *model.recentChips();
    ASSERT_EQ(chips.rowCount(), 8);
    EXPECT_FALSE(chips.data(chips.index(0), RecentChipsModel::IsNewestRole).toBool());
    EXPECT_TRUE(chips.data(chips.index(7), RecentChipsModel::IsNewestRole).toBool());
    EXPECT_EQ(chips.data(chips.index(7), RecentChipsModel::ChipTextRole).toString(), QStringLiteral("Ready"));
}

// The strip keeps its chips and changes their words (a view that follows the signals sees
// what the model holds): rows are added only while there are
// fewer than eight, and taken away only as the feed empties; the newest mark moves with
// every change, also back to an earlier chip when the newest item goes.
TEST(FeedRowModel, ChipsChangeInPlaceAndTheNewestMarkFollows)
{
    FeedRowModel model;
    auto& chips = *model.recentChips();
    QAbstractItemModelTester tester(&chips, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&chips, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&chips, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&chips, &QAbstractItemModel::modelReset);
    ChipsView view(chips);
    auto text = [](int i) { return FeedItem(FeedItemType::agentText, "item " + std::to_string(i)); };

    model.append(text(0));
    model.append(text(1));
    EXPECT_EQ(chipsOf(chips), (QStringList{"item 0", "item 1*"}));
    EXPECT_EQ(view.shown, chipsOf(chips));

    // A batch that fills the strip and goes past it: one insertion, up to eight.
    std::vector<FeedItem> batch;
    for (int i = 2; i < 12; ++i) batch.push_back(text(i));
    model.append(std::span<FeedItem const>(batch));
    EXPECT_EQ(chipsOf(chips), (QStringList{"item 4", "item 5", "item 6", "item 7", "item 8", "item 9", "item 10",
                                           "item 11*"}));
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(view.shown, chipsOf(chips));
    model.append(text(12));
    EXPECT_EQ(chipsOf(chips).back(), QStringLiteral("item 12*"));
    EXPECT_EQ(view.shown, chipsOf(chips));
    EXPECT_EQ(inserted.count(), 3);

    // The newest item goes: the one before it is the newest again.
    model.removeAt(12);
    EXPECT_EQ(chipsOf(chips), (QStringList{"item 4", "item 5", "item 6", "item 7", "item 8", "item 9", "item 10",
                                           "item 11*"}));
    EXPECT_EQ(view.shown, chipsOf(chips));
    // Fewer items than chips: the last chip left is the newest.
    for (int i = 0; i < 10; ++i) model.removeAt(0);
    EXPECT_EQ(chipsOf(chips), (QStringList{"item 10", "item 11*"}));
    EXPECT_EQ(view.shown, chipsOf(chips));
    EXPECT_EQ(removed.count(), 6);
    model.removeAt(1);
    EXPECT_EQ(chipsOf(chips), (QStringList{"item 10*"}));
    EXPECT_EQ(view.shown, chipsOf(chips));
    model.clear();
    EXPECT_TRUE(chipsOf(chips).isEmpty());
    EXPECT_TRUE(view.shown.isEmpty());
    EXPECT_EQ(reset.count(), 0);
}

}  // namespace
