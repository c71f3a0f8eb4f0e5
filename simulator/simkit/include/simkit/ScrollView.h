#pragma once

#include "simkit/Label.h"
#include "simkit/TextInput.h"
#include "simkit/View.h"

#include <functional>
#include <map>

namespace simkit {

// A view whose bounds origin is the scroll position over content larger than itself.
class ScrollView : public View {
public:
    static std::shared_ptr<ScrollView> create(Rect frame = {}) { return std::make_shared<ScrollView>(frame); }
    explicit ScrollView(Rect frame = {});
    std::string className() const override { return "UIScrollView"; }

    Point contentOffset() const { return bounds().origin; }
    // Sets the offset as given (no clamping). An animated change has its new offset in place
    // at once, like every animation here.
    void setContentOffset(Point offset, bool animated = false);
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size) { contentSize_ = size; }
    Insets contentInset() const { return contentInset_; }
    void setContentInset(Insets insets) { contentInset_ = insets; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }

    // Called after every change of the offset.
    void setOnScroll(std::function<void(ScrollView&)> callback) { onScroll_ = std::move(callback); }

protected:
    // For subclasses that follow the offset (a table lays out the rows it brings into view).
    virtual void contentOffsetDidChange() {}

private:
    Size contentSize_;
    Insets contentInset_;
    bool scrollEnabled_ = true;
    std::function<void(ScrollView&)> onScroll_;
};

// Editable (or read-only) multi-line text in a scroll view.
class TextView : public ScrollView, public TextInput {
public:
    static std::shared_ptr<TextView> create(Rect frame = {}) { return std::make_shared<TextView>(frame); }
    using ScrollView::ScrollView;
    std::string className() const override { return "UITextView"; }

    std::string text() const override { return text_; }
    void setText(std::string text) override { text_ = std::move(text); }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    void setOnChange(std::function<void(TextView&)> callback) { onChange_ = std::move(callback); }

    void insertText(const std::string& text) override;
    void deleteBackward() override;

    bool canBecomeFirstResponder() const override { return editable_; }
    bool performTap() override;
    void draw(Canvas& canvas) const override;

protected:
    bool defaultIsAccessibilityElement() const override { return true; }
    std::optional<std::string> defaultAccessibilityValue() const override { return text_; }
    AccessibilityTraits defaultAccessibilityTraits() const override { return editable_ ? traits::kNone : traits::kStaticText; }

private:
    std::string text_;
    bool editable_ = true;
    Font font_;
    std::function<void(TextView&)> onChange_;
};

class TableView;

// A row of a table: a content view with a title and an optional detail line. The cell is
// one accessibility element labelled with its texts; activating it selects its row.
class TableViewCell : public View {
public:
    enum class Accessory { None, DisclosureIndicator, Checkmark };

    static std::shared_ptr<TableViewCell> create(std::string title = {}, std::string detail = {});
    explicit TableViewCell(Rect frame = {});
    std::string className() const override { return "UITableViewCell"; }

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    const std::shared_ptr<Label>& detailTextLabel() const { return detailLabel_; }
    Accessory accessory() const { return accessory_; }
    void setAccessory(Accessory accessory) { accessory_ = accessory; }

    void layoutSubviews() override;
    bool performTap() override;
    bool accessibilityActivate() override;
    void draw(Canvas& canvas) const override;

private:
    friend class TableView;
    bool select();
    // Back to a blank cell for another row: no texts, no accessory.
    void prepareForReuse();

    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailLabel_;
    Accessory accessory_ = Accessory::None;
    TableView* table_ = nullptr;
    long row_ = -1;

protected:
    bool defaultIsAccessibilityElement() const override { return true; }
    std::optional<std::string> defaultAccessibilityLabel() const override;
    AccessibilityTraits defaultAccessibilityTraits() const override { return traits::kButton; }
};

class CollectionViewCell : public View {
public:
    static std::shared_ptr<CollectionViewCell> create(Rect frame = {}) { return std::make_shared<CollectionViewCell>(frame); }
    explicit CollectionViewCell(Rect frame = {});
    std::string className() const override { return "UICollectionViewCell"; }
    const std::shared_ptr<View>& contentView() const { return contentView_; }

private:
    std::shared_ptr<View> contentView_;
};

// A scrolling list of rows of one height. As UIKit's, it holds cells only for the rows in
// view: the factory is asked for a row's cell when the row scrolls into view, and a cell
// that scrolls out goes to a pool that dequeueReusableCell() hands out again.
class TableView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(long row)>;

    static std::shared_ptr<TableView> create(Rect frame = {}) { return std::make_shared<TableView>(frame); }
    using ScrollView::ScrollView;
    std::string className() const override { return "UITableView"; }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }
    void setRows(long count, CellFactory factory);
    void reloadData();
    long numberOfRows() const { return count_; }
    // The cell of a row in view; null for a row out of view.
    std::shared_ptr<TableViewCell> cellForRow(long row) const;
    // A cell that left the view, blank, or a new one: for the factory to fill.
    std::shared_ptr<TableViewCell> dequeueReusableCell();

    void setOnSelectRow(std::function<void(TableView&, long row)> callback) { onSelect_ = std::move(callback); }
    void selectRow(long row);

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override { layoutVisibleRows(); }
    void sizeDidChange() override { layoutVisibleRows(); }

private:
    // Gives the rows out of view their cells back and makes cells for the rows come into view.
    void layoutVisibleRows();
    void enqueue(const std::shared_ptr<TableViewCell>& cell);

    long count_ = 0;
    CellFactory factory_;
    double rowHeight_ = 44;
    std::map<long, std::shared_ptr<TableViewCell>> visible_;
    std::vector<std::shared_ptr<TableViewCell>> reusable_;
    std::function<void(TableView&, long)> onSelect_;
};

}  // namespace simkit
