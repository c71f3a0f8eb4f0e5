/*
 * Owns the window and the state shared by the screens, and swaps the window's root between the
 * login screen and the three tabs. Screens trigger the swap through functions stored in the
 * context. Whether tabs_ is set records which side is showing, and deep links are followed only
 * while it is.
 */
#include "ShopApp.h"
#include "Crashes.h"

#include "SampleDefaults.h"

#include "simkit/Scene.h"
#include "simkit/net/Url.h"
#include "simkit/system/UrlOpener.h"

namespace sampleapp {

using namespace simkit;

ShopApp::ShopApp()
{
    context_.api = makeShopApi();
    // Screens see only the context, so these functions let them change the root without knowing
    // this class. They capture this, so the object must stay in place.
    context_.showMainInterface = [this] { showMainInterface(); };
    context_.signOut = [this] {
        logLine("INFO", "Auth", "signed out");
        context_.cart.clear();
        showLogin();
    };
}

void ShopApp::didFinishLaunching(Application&, const std::shared_ptr<WindowScene>& scene)
{
    // The window comes first, since showLogin sets its root controller.
    window_ = Window::create(scene);
    window_->setBackgroundColor(Color::white());
    showLogin();
    window_->makeKeyAndVisible();
    UrlOpener::shared().setHandler("sampleshop", [this](const net::Url& url) { return openDeepLink(url.absoluteString()); });
    recordLaunch(UserDefaults::standard());
    logLine("INFO", "App", "launched");
}

void ShopApp::showLogin()
{
    // Clearing tabs_ is what makes openDeepLink refuse links until the main interface is built
    // again.
    tabs_.reset();
    shop_.reset();
    window_->setRootViewController(NavigationController::create(std::make_shared<LoginViewController>(context_)));
}

void ShopApp::showMainInterface()
{
    auto list = std::make_shared<ProductListViewController>(context_);
    shop_ = NavigationController::create(list);
    shop_->setTitle("Shop");
    auto cart = NavigationController::create(std::make_shared<CartViewController>(context_));
    cart->setTitle("Cart");
    auto settings = NavigationController::create(makeSettingsScreen(context_));
    settings->setTitle("Settings");
    // openDeepLink selects tabs by position: 0 is the shop, 1 the cart, 2 the settings. Keep both
    // in step.
    tabs_ = TabBarController::create({shop_, cart, settings});
    window_->setRootViewController(tabs_);
}

bool ShopApp::openDeepLink(const std::string& url)
{
    const std::string scheme = "sampleshop://";
    // Also turns away well-formed links while the login screen shows, the crash links included.
    if (!url.starts_with(scheme) || !tabs_) {
        logLine("WARN", "DeepLink", "ignored " + url);
        return false;
    }
    std::string path = url.substr(scheme.size());
    logLine("INFO", "DeepLink", "opening " + url);
    if (path == "cart") {
        tabs_->setSelectedIndex(1);
        return true;
    }
    if (path == "settings") {
        tabs_->setSelectedIndex(2);
        return true;
    }
    if (path == "promotions") {
        tabs_->setSelectedIndex(0);
        shop_->pushViewController(makePromotionsScreen(), true);
        return true;
    }
    // A debug link for tests that need the app to crash on cue.
    if (path.starts_with("crash/")) {
        // Skips the 6 characters of "crash/". An unknown kind falls through to false.
        if (auto kind = crashKindNamed(path.substr(6)))
            crash(*kind);
        return false;
    }
    if (path.starts_with("product/")) {
        tabs_->setSelectedIndex(0);
        // Pops any detail or promotion screen first, so that the top controller is the product
        // list the cast expects.
        shop_->popToRootViewController(false);
        if (auto list = std::dynamic_pointer_cast<ProductListViewController>(shop_->topViewController())) {
            // "product/" has 8 characters, so "product/mug" passes "mug".
            list->showProduct(path.substr(8));
            return true;
        }
    }
    return false;
}

}  // namespace sampleapp
