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

TEST(FeedRowModel, ChipsAreTheNewestEight)
{
    FeedRowModel model;
    for (int i = 0; i < 9; ++i)
        model.append(FeedItem(FeedItemType::setup, "Pre-warming " + std::to_string(i)));
    auto const chips = model.recentChips();
    ASSERT_EQ(chips.size(), 8);
    EXPECT_FALSE(chips.front().toMap().value("isNewest").toBool());
    EXPECT_TRUE(chips.back().toMap().value("isNewest").toBool());
    EXPECT_EQ(chips.back().toMap().value("text").toString(), QStringLiteral("Ready"));
}

}  // namespace
