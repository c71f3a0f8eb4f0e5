#pragma once

#include "Shop.h"

#include "simkit/Containers.h"
#include "simkit/Controls.h"
#include "simkit/ScrollView.h"
#include "simkit/TextInput.h"

#include <functional>
#include <memory>
#include <string>

namespace sampleapp {

// What every screen shares in one run: the backend, the cart and the way to the signed-in
// part of the app.
struct ShopContext {
    std::unique_ptr<ShopApi> api;
    Cart cart;
    std::string accountName;
    std::function<void()> showMainInterface;
    std::function<void()> signOut;
};

class LoginViewController : public simkit::ViewController {
public:
    explicit LoginViewController(ShopContext& context) : context_(context) { setTitle("Login"); }
    std::string className() const override { return "SampleApp.LoginViewController"; }
    void viewDidLoad() override;

private:
    void submit();
    ShopContext& context_;
    std::shared_ptr<simkit::TextField> email_;
    std::shared_ptr<simkit::TextField> password_;
    std::shared_ptr<simkit::Label> error_;
    std::shared_ptr<simkit::Button> signIn_;
};

class ProductListViewController : public simkit::ViewController {
public:
    explicit ProductListViewController(ShopContext& context) : context_(context) { setTitle("Products"); }
    std::string className() const override { return "SampleApp.ProductListViewController"; }
    void viewDidLoad() override;
    void showProduct(const std::string& productId);

private:
    ShopContext& context_;
    std::vector<Product> products_;
    std::shared_ptr<simkit::TableView> table_;
};

class ProductDetailViewController : public simkit::ViewController {
public:
    ProductDetailViewController(ShopContext& context, Product product)
        : context_(context), product_(std::move(product)) { setTitle(product_.name); }
    std::string className() const override { return "SampleApp.ProductDetailViewController"; }
    void viewDidLoad() override;

private:
    ShopContext& context_;
    Product product_;
    std::shared_ptr<simkit::Label> status_;
};

class CartViewController : public simkit::ViewController {
public:
    explicit CartViewController(ShopContext& context) : context_(context) { setTitle("Cart"); }
    std::string className() const override { return "SampleApp.CartViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void refresh();
    void checkout();
    ShopContext& context_;
    std::shared_ptr<simkit::TableView> table_;
    std::shared_ptr<simkit::Label> total_;
    std::shared_ptr<simkit::Label> status_;
    std::shared_ptr<simkit::Button> checkout_;
};

// The settings screen is a hosted view, as a declarative screen would be.
std::shared_ptr<simkit::ViewController> makeSettingsScreen(ShopContext& context);

// A promotion with two accessibility faults planted for audits.
std::shared_ptr<simkit::ViewController> makePromotionsScreen();

// The help page (a web page when the web view is available).
std::shared_ptr<simkit::ViewController> makeHelpPageScreen();

}  // namespace sampleapp
