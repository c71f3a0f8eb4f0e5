#include "simkit/ScrollView.h"

#include <gtest/gtest.h>

#include <set>

namespace simkit {
namespace {

// The rows that have cells, by their texts, top to bottom.
std::vector<std::string> rowsWithCells(const TableView& table)
{
    std::map<double, std::string> rows;
    for (const auto& view : table.subviews())
        if (auto cell = std::dynamic_pointer_cast<TableViewCell>(view))
            rows[cell->frame().minY()] = cell->textLabel()->text();
    std::vector<std::string> texts;
    for (const auto& [y, text] : rows)
        texts.push_back(text);
    return texts;
}

std::vector<std::string> rowNames(long first, long last)
{
    std::vector<std::string> names;
    for (long row = first; row <= last; ++row)
        names.push_back("Row " + std::to_string(row));
    return names;
}

// Mended: the table held a cell for every row, so a list of a thousand products showed a
// thousand rows to every reader of the screen. As UIKit's, it holds only the rows in view,
// and the cells that scroll out serve the rows that scroll in.
TEST(TableViewTest, OnlyTheRowsInViewHaveCellsAndCellsThatLeaveServeTheRowsThatCome)
{
    auto table = TableView::create({0, 0, 390, 200});
    table->setRowHeight(50);
    std::set<TableViewCell*> made;
    long asked = 0;
    table->setRows(1000, [&](long row) {
        ++asked;
        auto cell = table->dequeueReusableCell();
        made.insert(cell.get());
        cell->textLabel()->setText("Row " + std::to_string(row));
        if (row % 2 == 0)
            cell->setAccessory(TableViewCell::Accessory::Checkmark);
        return cell;
    });
    EXPECT_EQ(table->numberOfRows(), 1000);
    EXPECT_EQ(table->contentSize().height, 50000);

    struct Case {
        const char* what;
        double offset;
        long first, last;
    } const kCases[] = {
        {"the top", 0, 0, 3},
        {"half rows at both ends", 75, 1, 5},
        {"far down", 1000, 20, 23},
        {"the end", 49800, 996, 999},
        {"pulled past the top", -30, 0, 3},
        {"back a little", 20, 0, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        table->setContentOffset({0, c.offset});
        EXPECT_EQ(rowsWithCells(*table), rowNames(c.first, c.last));
        EXPECT_EQ(table->cellForRow(c.first)->textLabel()->text(), "Row " + std::to_string(c.first));
        EXPECT_EQ(table->cellForRow(c.last + 1), nullptr);
    }
    // At most five rows show at once; a sixth cell covers the swap.
    EXPECT_LE(made.size(), 6u);
    EXPECT_LT(asked, 40);

    // A reused cell is its new row's only: activating it selects that row, and nothing of
    // its earlier row (the accessory of an even row) stays on an odd one.
    table->setContentOffset({0, 1050});
    long selected = -1;
    table->setOnSelectRow([&](TableView&, long row) { selected = row; });
    auto cell = table->cellForRow(21);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->accessibilityActivate());
    EXPECT_EQ(selected, 21);
    EXPECT_EQ(cell->accessory(), TableViewCell::Accessory::None);
    EXPECT_EQ(table->cellForRow(22)->accessory(), TableViewCell::Accessory::Checkmark);

    // A taller table brings the rows below into view at once.
    table->setFrame({0, 0, 390, 400});
    EXPECT_EQ(rowsWithCells(*table), rowNames(21, 28));
}

}  // namespace
}  // namespace simkit
