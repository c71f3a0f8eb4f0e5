#pragma once

#include "common/Result.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sampleapp {

struct Product {
    std::string id;
    std::string name;
    std::string summary;
    double price = 0;
};

struct CartLine {
    Product product;
    int quantity = 1;
};

// What the shop needs from its backend. Every callback runs on the main thread.
class ShopApi {
public:
    template <typename T>
    using Callback = std::function<void(tessik::Result<T>)>;

    virtual ~ShopApi() = default;
    // The account name on success.
    virtual void signIn(const std::string& email, const std::string& password, Callback<std::string> done) = 0;
    virtual void fetchProducts(Callback<std::vector<Product>> done) = 0;
    // The order number on success.
    virtual void placeOrder(const std::vector<CartLine>& lines, Callback<std::string> done) = 0;
};

// The backend this run uses (ShopApiFactory.cpp decides).
std::unique_ptr<ShopApi> makeShopApi();

// The fixed catalogue the app shows when it has no server.
std::vector<Product> builtInCatalog();

// The cart, shared by the screens of one run.
class Cart {
public:
    void add(const Product& product);
    void clear() { lines_.clear(); }
    const std::vector<CartLine>& lines() const { return lines_; }
    int itemCount() const;
    double total() const;

private:
    std::vector<CartLine> lines_;
};

// "$12.50"
std::string formatPrice(double price);

// Tagged diagnostic lines on standard error ("[INFO] Cart: added Mug").
void logLine(const std::string& level, const std::string& category, const std::string& message);

}  // namespace sampleapp
