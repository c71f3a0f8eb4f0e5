#pragma once

#include "simkit/Controls.h"
#include "simkit/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace simkit {

// A stack of controllers under a bar with the top one's title and a back button.
class NavigationController : public ViewController {
public:
    static constexpr double kBarHeight = 44;

    static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root);
    std::string className() const override { return "UINavigationController"; }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return children(); }
    std::shared_ptr<ViewController> topViewController() const;
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Pops the top controller; none when only the root is left.
    std::shared_ptr<ViewController> popViewController(bool animated);
    void popToRootViewController(bool animated);

    void loadView() override;

protected:
    std::vector<ViewController*> visibleChildren() const override;

private:
    void showTop();
    std::shared_ptr<View> bar_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
    std::shared_ptr<View> content_;
};

// Controllers side by side behind a bar of tab buttons; one shows at a time.
class TabBarController : public ViewController {
public:
    static constexpr double kBarHeight = 49;

    static std::shared_ptr<TabBarController> create(std::vector<std::shared_ptr<ViewController>> tabs);
    std::string className() const override { return "UITabBarController"; }

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return children(); }
    long selectedIndex() const { return selected_; }
    void setSelectedIndex(long index);
    std::shared_ptr<ViewController> selectedViewController() const;

    void loadView() override;

protected:
    std::vector<ViewController*> visibleChildren() const override;

private:
    void showSelected();
    long selected_ = 0;
    std::shared_ptr<View> content_;
    std::shared_ptr<View> bar_;
    std::vector<std::shared_ptr<Button>> tabButtons_;
};

// Hosts a view built by a declarative description; its class name carries the hosted
// view's type name, e.g. "UIHostingController<SampleApp.SettingsView>".
class HostingController : public ViewController {
public:
    static std::shared_ptr<HostingController> create(std::string hostedTypeName, std::shared_ptr<View> rootView);
    HostingController(std::string hostedTypeName, std::shared_ptr<View> rootView);
    std::string className() const override { return "UIHostingController<" + hostedTypeName_ + ">"; }
    const std::string& hostedTypeName() const { return hostedTypeName_; }

    void loadView() override;

private:
    std::string hostedTypeName_;
    std::shared_ptr<View> rootView_;
};

}  // namespace simkit
