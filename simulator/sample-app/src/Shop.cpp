/*
 * Supplies the shop's data and arithmetic: a fixed catalogue, a cart that merges equal products,
 * and the text forms of prices and log lines.
 */
#include "Shop.h"

#include <fmt/format.h>

#include <cstdio>

namespace sampleapp {

// Ids must stay unique: the cart merges lines by id, and a lookup by id stops at the first match.
std::vector<Product> builtInCatalog()
{
    return {
        {"mug", "Coffee Mug", "Stoneware, 350 ml, dishwasher safe.", 12.5},
        {"tee", "Logo T-Shirt", "Organic cotton, unisex fit.", 24},
        {"cap", "Baseball Cap", "One size, adjustable strap.", 18},
        {"tote", "Canvas Tote", "Heavy canvas with inner pocket.", 15},
        {"socks", "Striped Socks", "Two pairs, sizes 39 to 45.", 9.5},
        {"bottle", "Water Bottle", "Steel, keeps drinks cold for a day.", 21},
        {"notebook", "Dot Notebook", "A5, 120 pages, lay-flat binding.", 8},
        {"hoodie", "Zip Hoodie", "Brushed fleece, two pockets.", 49},
        {"poster", "Map Poster", "50 x 70 cm, matte print.", 19},
        {"stickers", "Sticker Pack", "Twelve vinyl stickers.", 4.5},
        {"pin", "Enamel Pin", "Hard enamel, butterfly clutch.", 6},
        {"umbrella", "Compact Umbrella", "Wind-resistant, auto open.", 27},
    };
}

// Adding a mug twice gives one line of quantity 2. The line keeps the product, price included, as
// it was first added.
void Cart::add(const Product& product)
{
    for (auto& line : lines_) {
        if (line.product.id == product.id) {
            ++line.quantity;
            return;
        }
    }
    lines_.push_back({product, 1});
}

// Counts units, not lines: two mugs and a cap give 3.
int Cart::itemCount() const
{
    int count = 0;
    for (auto& line : lines_)
        count += line.quantity;
    return count;
}

// Two mugs at 12.5 and a cap at 18 give 43.
double Cart::total() const
{
    double sum = 0;
    for (auto& line : lines_)
        sum += line.product.price * line.quantity;
    return sum;
}

// Pads to two decimals, so 9.5 becomes "$9.50".
std::string formatPrice(double price)
{
    return fmt::format("${:.2f}", price);
}

void logLine(const std::string& level, const std::string& category, const std::string& message)
{
    std::fprintf(stderr, "[%s] %s: %s\n", level.c_str(), category.c_str(), message.c_str());
    // Pushes the line out at once, so it is not lost if the app crashes next.
    std::fflush(stderr);
}

}  // namespace sampleapp
