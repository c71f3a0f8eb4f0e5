#include "simkit/ScrollView.h"

#include "simkit/Renderer.h"

#include <algorithm>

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
    setBounds({offset, bounds().size});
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
    text_.resize(text_.size() - characters.back().size());
    if (onChange_)
        onChange_(*this);
}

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
    double width = b.width() - 32 - (accessory_ == Accessory::None ? 0 : 24);
    if (detailLabel_->text().empty()) {
        textLabel_->setFrame({16, 0, width, b.height()});
        detailLabel_->setHidden(true);
    } else {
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

bool TableViewCell::select()
{
    if (!table_ || row_ < 0)
        return false;
    table_->selectRow(row_);
    return true;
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

void TableView::reloadData()
{
    for (auto& cell : cells_) {
        cell->table_ = nullptr;
        cell->removeFromSuperview();
    }
    cells_.clear();
    for (long row = 0; row < count_ && factory_; ++row) {
        auto cell = factory_(row);
        if (!cell)
            cell = TableViewCell::create();
        cell->table_ = this;
        cell->row_ = row;
        cells_.push_back(cell);
        addSubview(cell);
    }
    setContentSize({bounds().width(), rowHeight_ * static_cast<double>(count_)});
    layoutSubviews();
}

std::shared_ptr<TableViewCell> TableView::cellForRow(long row) const
{
    if (row < 0 || row >= static_cast<long>(cells_.size()))
        return nullptr;
    return cells_[static_cast<std::size_t>(row)];
}

void TableView::selectRow(long row)
{
    if (row < 0 || row >= static_cast<long>(cells_.size()))
        return;
    if (onSelect_)
        onSelect_(*this, row);
}

void TableView::layoutSubviews()
{
    double width = bounds().width();
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        cells_[i]->setFrame({0, rowHeight_ * static_cast<double>(i), width, rowHeight_});
        cells_[i]->layoutSubviews();
    }
    setContentSize({width, rowHeight_ * static_cast<double>(cells_.size())});
}

}  // namespace simkit
