/*
 * Builds the catalogue list and the detail screen behind it. The list asks the shared backend for
 * products once its view loads, keeps them, and lets the table build cells from them by index. A
 * tapped row goes through showProduct, which looks the product up by id and pushes a detail
 * screen. That screen puts products into the cart held by the shared context.
 */
#include "Screens.h"

namespace sampleapp {

using namespace simkit;

void ProductListViewController::viewDidLoad()
{
    table_ = TableView::create(view()->bounds());
    table_->setAutoresizingMask(View::kFlexibleWidth | View::kFlexibleHeight);
    table_->setRowHeight(64);
    table_->setAccessibilityIdentifier("products.list");
    // The row is checked against the products held at the time of the tap, so an index outside the
    // list does nothing.
    table_->setOnSelectRow([this](TableView&, long row) {
        if (row >= 0 && row < static_cast<long>(products_.size()))
            showProduct(products_[static_cast<std::size_t>(row)].id);
    });
    view()->addSubview(table_);

    // The table is already on screen while this request runs. On an error it gets no rows and
    // products_ stays empty.
    context_.api->fetchProducts([this](tessik::Result<std::vector<Product>> result) {
        if (!result) {
            logLine("ERROR", "Catalog", "loading products failed: " + result.error().message);
            return;
        }
        // Filled before setRows, because the row count and the cell builder both read products_.
        // Replacing or reordering it later needs another setRows call.
        products_ = std::move(*result);
        logLine("DEBUG", "Catalog", "loaded " + std::to_string(products_.size()) + " products");
        table_->setRows(static_cast<long>(products_.size()), [this](long row) {
            auto& product = products_[static_cast<std::size_t>(row)];
            auto cell = table_->dequeueReusableCell();
            cell->textLabel()->setText(product.name);
            cell->detailTextLabel()->setText(formatPrice(product.price));
            cell->setAccessory(TableViewCell::Accessory::DisclosureIndicator);
            cell->setAccessibilityIdentifier("product." + product.id);
            return cell;
        });
    });
}

// Takes an id rather than a row, so deep links can use it too. Before the products have loaded,
// each id ends in the warning below.
void ProductListViewController::showProduct(const std::string& productId)
{
    for (auto& product : products_) {
        if (product.id != productId)
            continue;
        logLine("INFO", "Catalog", "opened " + product.name);
        if (auto* nav = navigationController())
            nav->pushViewController(std::make_shared<ProductDetailViewController>(context_, product), true);
        return;
    }
    logLine("WARN", "Catalog", "no product " + productId);
}

void ProductDetailViewController::viewDidLoad()
{
    auto& root = view();
    double width = root->bounds().width();
    // Frames are x, y, width, height. Taking 48 off the width leaves 24 points on both sides: a
    // 390 point view gives 342.
    auto image = View::create({24, 24, width - 48, 200});
    image->setBackgroundColor(Color::lightGray());
    image->layer()->cornerRadius = 12;
    auto name = Label::create(product_.name, {24, 240, width - 48, 32});
    name->setFont({24, Font::Weight::Bold});
    name->setAccessibilityTraits(traits::kHeader | traits::kStaticText);
    auto price = Label::create(formatPrice(product_.price), {24, 276, width - 48, 24});
    price->setAccessibilityIdentifier("detail.price");
    auto summary = Label::create(product_.summary, {24, 306, width - 48, 24});
    summary->setFont({15, Font::Weight::Regular});
    auto add = Button::create("Add to Cart", {24, 350, width - 48, 50});
    add->setAccessibilityIdentifier("detail.addToCart");
    add->setBackgroundColor(Color::systemBlue());
    add->setTitleColor(Color::white());
    add->layer()->cornerRadius = 10;
    // status_ is assigned further down, which works because the handler reads it only when tapped.
    // The count is of units, so adding the same mug twice shows 2 items.
    add->addAction(events::kTouchUpInside, [this](Control&) {
        context_.cart.add(product_);
        status_->setText("Added to cart (" + std::to_string(context_.cart.itemCount()) + " items)");
        status_->setHidden(false);
        logLine("INFO", "Cart", "added " + product_.name);
    });
    status_ = Label::create("", {24, 410, width - 48, 24});
    status_->setTextColor(Color::systemGreen());
    status_->setAccessibilityIdentifier("detail.status");
    status_->setHidden(true);
    // The list type is spelled out because the elements are pointers to different view classes,
    // from which no common type would be deduced.
    for (auto& v : std::initializer_list<std::shared_ptr<View>> {image, name, price, summary, add, status_})
        root->addSubview(v);
}

}  // namespace sampleapp
