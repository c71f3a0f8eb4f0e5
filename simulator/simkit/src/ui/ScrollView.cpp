/*
 * Implements scrolling containers, an editable multi-line text view, and the table and collection
 * cells shown in them. Scrolling moves the bounds origin, and a table derives the rows it needs
 * from those bounds. Cells circulate between `visible_`, keyed by row, and the `reusable_` pool:
 * leaving the visible range resets a cell, and the row factory can take it back out. A tap on a
 * cell reaches the table through the back pointer and row number set when the cell is placed.
 */
#include "simkit/ScrollView.h"

#include "simkit/Renderer.h"

#include <algorithm>
#include <cmath>

namespace simkit {

// ---- ScrollView

ScrollView::ScrollView(Rect frame)
    : View(frame)
{
    setClipsToBounds(true);
}

void ScrollView::setContentOffset(Point offset, bool animated)
{
    (void)animated;
    // The size is passed through unchanged, so only the origin moves. It has to move first,
    // because the hook and the scroll callback below may read the new offset. `animated` makes no
    // difference.
    setBounds({offset, bounds().size});
    contentOffsetDidChange();
    if (onScroll_)
        onScroll_(*this);
}

// ---- TextView

void TextView::insertText(const std::string& text)
{
    if (!editable_)
        return;
    text_ += text;
    if (onChange_)
        onChange_(*this);
}

void TextView::deleteBackward()
{
    auto characters = splitCharacters(text_);
    if (!editable_ || characters.empty())
        return;
    // Shrinks by the byte length of the last character, so one stored in three bytes goes as a
    // whole.
    text_.resize(text_.size() - characters.back().size());
    if (onChange_)
        onChange_(*this);
}

// An editable view takes focus first. Gesture recognizers get the tap only when it is not editable
// or cannot become first responder.
bool TextView::performTap()
{
    if (editable_ && becomeFirstResponder())
        return true;
    return View::performTap();
}

void TextView::draw(Canvas& canvas) const
{
    Rect b = bounds();
    double line = font_.lineHeight();
    double y = b.minY() + 4;
    std::string current;
    auto flush = [&] {
        canvas.drawText(current, {b.minX() + 4, y, b.width() - 8, line}, font_, Color::black(), false);
        y += line;
        current.clear();
    };
    for (char c : text_) {
        if (c == '\n')
            flush();
        else
            current += c;
    }
    // The last line has no newline to end it, so it is drawn here: "a\nb" gives two lines, and
    // empty text one blank line. Long lines are not wrapped.
    flush();
}

// ---- Cells

std::shared_ptr<TableViewCell> TableViewCell::create(std::string title, std::string detail)
{
    auto cell = std::make_shared<TableViewCell>(Rect {0, 0, 320, 44});
    cell->textLabel_->setText(std::move(title));
    cell->detailLabel_->setText(std::move(detail));
    return cell;
}

TableViewCell::TableViewCell(Rect frame)
    : View(frame)
    , contentView_(View::create(bounds()))
    , textLabel_(Label::create({}, {16, 0, 10, 10}))
    , detailLabel_(Label::create({}, {16, 0, 10, 10}))
{
    setBackgroundColor(Color::white());
    contentView_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    detailLabel_->setFont({13, Font::Weight::Regular});
    detailLabel_->setTextColor(Color::gray());
    addSubview(contentView_);
    contentView_->addSubview(textLabel_);
    contentView_->addSubview(detailLabel_);
}

void TableViewCell::layoutSubviews()
{
    Rect b = bounds();
    contentView_->setFrame(b);
    // Leaves 16 points on each side and 24 more for an accessory: a 320-point cell gives 288
    // without one and 264 with one.
    double width = b.width() - 32 - (accessory_ == Accessory::None ? 0 : 24);
    if (detailLabel_->text().empty()) {
        textLabel_->setFrame({16, 0, width, b.height()});
        detailLabel_->setHidden(true);
    } else {
        // Stacks the two labels around the middle: at height 44 the title spans 0 to 22 and the
        // detail 22 to 42.
        textLabel_->setFrame({16, b.height() / 2 - 22, width, 22});
        detailLabel_->setFrame({16, b.height() / 2, width, 20});
        detailLabel_->setHidden(false);
    }
}

std::optional<std::string> TableViewCell::defaultAccessibilityLabel() const
{
    std::string label = textLabel_->text();
    if (!detailLabel_->text().empty())
        label += (label.empty() ? "" : ", ") + detailLabel_->text();
    if (label.empty())
        return std::nullopt;
    return label;
}

// Fails when the cell belongs to no table, which lets `performTap` fall back to the cell's own
// recognizers. `accessibilityActivate` has no such fallback.
bool TableViewCell::select()
{
    if (!table_ || row_ < 0)
        return false;
    table_->selectRow(row_);
    return true;
}

// Drops the back pointer and row, so a pooled cell can no longer select a row, and clears the
// content that the next row may not set.
void TableViewCell::prepareForReuse()
{
    table_ = nullptr;
    row_ = -1;
    textLabel_->setText({});
    detailLabel_->setText({});
    accessory_ = Accessory::None;
}

bool TableViewCell::performTap()
{
    return select() || View::performTap();
}

bool TableViewCell::accessibilityActivate()
{
    return select();
}

void TableViewCell::draw(Canvas& canvas) const
{
    Rect b = bounds();
    canvas.fillRect({16, b.maxY() - 0.5, b.width() - 16, 0.5}, Color::lightGray());
    if (accessory_ == Accessory::DisclosureIndicator)
        canvas.drawText(">", {b.maxX() - 28, 0, 16, b.height()}, {17, Font::Weight::Regular}, Color::gray(), true);
    else if (accessory_ == Accessory::Checkmark)
        canvas.drawText("v", {b.maxX() - 28, 0, 16, b.height()}, {17, Font::Weight::Bold}, Color::systemBlue(), true);
}

CollectionViewCell::CollectionViewCell(Rect frame)
    : View(frame)
    , contentView_(View::create(bounds()))
{
    contentView_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    addSubview(contentView_);
}

// ---- TableView

void TableView::setRows(long count, CellFactory factory)
{
    count_ = std::max(0L, count);
    factory_ = std::move(factory);
    reloadData();
}

// Pools every visible cell and empties the map, so the layout that follows asks the factory again
// even for rows that were already showing.
void TableView::reloadData()
{
    for (auto& [row, cell] : visible_)
        enqueue(cell);
    visible_.clear();
    setContentSize({bounds().width(), rowHeight_ * static_cast<double>(count_)});
    layoutSubviews();
}

std::shared_ptr<TableViewCell> TableView::cellForRow(long row) const
{
    auto found = visible_.find(row);
    return found == visible_.end() ? nullptr : found->second;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell()
{
    if (reusable_.empty())
        return TableViewCell::create();
    auto cell = std::move(reusable_.back());
    reusable_.pop_back();
    return cell;
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell)
{
    cell->removeFromSuperview();
    cell->prepareForReuse();
    reusable_.push_back(cell);
}

// A row outside 0 to `count_` - 1 is ignored, so the callback is not given a row that the table
// lacks.
void TableView::selectRow(long row)
{
    if (row < 0 || row >= count_)
        return;
    if (onSelect_)
        onSelect_(*this, row);
}

void TableView::layoutVisibleRows()
{
    // The rows any part of which lies within the bounds.
    Rect b = bounds();
    long first = 0;
    long last = -1;
    if (rowHeight_ > 0 && count_ > 0 && b.height() > 0) {
        // With 44-point rows and bounds from y 100 to 300, first is floor(2.27) = 2 and last is
        // ceil(6.82) - 1 = 6. A row that only touches the bottom edge is left out. Scrolled past
        // the end, first becomes `count_` and last `count_` - 1, so no row is laid out.
        first = std::clamp(static_cast<long>(std::floor(b.minY() / rowHeight_)), 0L, count_);
        last = std::clamp(static_cast<long>(std::ceil(b.maxY() / rowHeight_)) - 1, -1L, count_ - 1);
    }
    // Rows that left are recycled before new ones are built, so the factory can dequeue those same
    // cells during this pass.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (it->first < first || it->first > last) {
            enqueue(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    double width = b.width();
    for (long row = first; row <= last && factory_; ++row) {
        // A missing row gets an empty entry here, filled below; a row that stayed visible keeps
        // its cell and is only repositioned.
        auto& cell = visible_[row];
        if (!cell) {
            cell = factory_(row);
            // A factory that returns null still gets a blank cell for its row, so the frame and
            // layout calls below have a cell to work on.
            if (!cell)
                cell = dequeueReusableCell();
            cell->table_ = this;
            cell->row_ = row;
            addSubview(cell);
        }
        cell->setFrame({0, rowHeight_ * static_cast<double>(row), width, rowHeight_});
        cell->layoutSubviews();
    }
}

void TableView::layoutSubviews()
{
    layoutVisibleRows();
    setContentSize({bounds().width(), rowHeight_ * static_cast<double>(count_)});
}

}  // namespace simkit
