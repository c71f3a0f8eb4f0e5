#pragma once

#include "Screens.h"

#include "simkit/Application.h"
#include "simkit/Window.h"

#include <memory>
#include <string>

namespace sampleapp {

// Builds the app's windows and routes deep links ("sampleshop://product/mug",
// "sampleshop://cart", "sampleshop://settings", "sampleshop://promotions").
class ShopApp : public simkit::ApplicationDelegate {
public:
    ShopApp();
    void didFinishLaunching(simkit::Application& application, const std::shared_ptr<simkit::WindowScene>& scene) override;

    // True when the link named a place in the app.
    bool openDeepLink(const std::string& url);

private:
    void showLogin();
    void showMainInterface();

    ShopContext context_;
    std::shared_ptr<simkit::Window> window_;
    std::shared_ptr<simkit::TabBarController> tabs_;
    std::shared_ptr<simkit::NavigationController> shop_;
};

}  // namespace sampleapp
