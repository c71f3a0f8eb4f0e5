/*
 * Shows the cart as a table with a total, and places the order from a button. The views are built
 * once when the screen loads; refresh() then copies the cart into them, on load, on each
 * appearance and after a successful order. checkout() sends the cart to the shop API and reports
 * the outcome in the status label, emptying the cart on success.
 */
#include "Screens.h"

namespace sampleapp {

using namespace simkit;

void CartViewController::viewDidLoad()
{
    auto& root = view();
    double width = root->bounds().width();
    double height = root->bounds().height();
    table_ = TableView::create({0, 0, width, height - 200});
    table_->setAutoresizingMask(View::kFlexibleWidth | View::kFlexibleHeight);
    table_->setAccessibilityIdentifier("cart.list");
    total_ = Label::create("", {24, height - 190, width - 48, 28});
    total_->setAccessibilityIdentifier("cart.total");
    // The flexible top margin keeps the label's distance from the bottom edge while the table
    // above takes up a height change.
    total_->setAutoresizingMask(View::kFlexibleTopMargin);
    checkout_ = Button::create("Place Order", {24, height - 150, width - 48, 50});
    checkout_->setAccessibilityIdentifier("cart.placeOrder");
    checkout_->setAutoresizingMask(View::kFlexibleTopMargin);
    checkout_->addAction(events::kTouchUpInside, [this](Control&) { checkout(); });
    status_ = Label::create("", {24, height - 90, width - 48, 24});
    status_->setAccessibilityIdentifier("cart.status");
    status_->setAutoresizingMask(View::kFlexibleTopMargin);
    // The element type is spelled out because the four pointers have different types.
    for (auto& v : std::initializer_list<std::shared_ptr<View>> {table_, total_, checkout_, status_})
        root->addSubview(v);
    refresh();
}

void CartViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // refresh() uses views made in viewDidLoad(), so it must wait until they exist.
    if (isViewLoaded())
        refresh();
}

void CartViewController::refresh()
{
    auto lines = context_.cart.lines();
    // The lines are captured by value, so the row count and row contents stay in step until the
    // next refresh.
    table_->setRows(static_cast<long>(lines.size()), [this, lines](long row) {
        auto& line = lines[static_cast<std::size_t>(row)];
        auto cell = table_->dequeueReusableCell();
        cell->textLabel()->setText(line.product.name + " x" + std::to_string(line.quantity));
        cell->detailTextLabel()->setText(formatPrice(line.product.price * line.quantity));
        return cell;
    });
    total_->setText("Total: " + formatPrice(context_.cart.total()));
    checkout_->setEnabled(!lines.empty());
}

void CartViewController::checkout()
{
    logLine("INFO", "Checkout", "placing order of " + std::to_string(context_.cart.itemCount()) + " items");
    context_.api->placeOrder(context_.cart.lines(), [this](tessik::Result<std::string> result) {
        if (!result) {
            // A failed order leaves the cart as it was.
            status_->setText(result.error().message);
            logLine("ERROR", "Checkout", "order failed: " + result.error().message);
            return;
        }
        context_.cart.clear();
        refresh();
        status_->setText("Order " + *result + " placed");
        logLine("INFO", "Checkout", "order " + *result + " placed");
    });
}

}  // namespace sampleapp
