#pragma once

#include "simkit/Object.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace simkit {

class NavigationController;
class TabBarController;
class View;

// Owns one screen's view and hears when it appears and disappears. The base body of
// viewDidAppear is an exchangeable method of the MethodTable (hooks::kViewDidAppear), so a
// hook installed there runs for every controller whose override calls the base.
class ViewController : public Object {
public:
    static std::shared_ptr<ViewController> create() { return std::make_shared<ViewController>(); }
    ~ViewController() override;
    std::string className() const override { return "UIViewController"; }

    // The view, loaded on first use (loadView, then viewDidLoad).
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return view_ != nullptr; }

    std::optional<std::string> title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }

    // Lifecycle callbacks; overrides should call the base.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }

    ViewController* parent() const { return parent_; }
    const std::vector<std::shared_ptr<ViewController>>& children() const { return children_; }
    void addChild(std::shared_ptr<ViewController> child);
    void removeFromParent();
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // Modal presentation over the whole window; the presented controller appears on top.
    void present(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion = {});
    void dismiss(bool animated, std::function<void()> completion = {});
    const std::shared_ptr<ViewController>& presentedViewController() const { return presented_; }

    bool isAppearing() const { return visible_; }

    // Drives the appearance callbacks of this controller and of the children it shows,
    // once per change. Containers and windows call these.
    void beginAppearance(bool animated);
    void endDisappearance(bool animated);

protected:
    // loadView() overrides install their view here.
    void setView(std::shared_ptr<View> view) { view_ = std::move(view); }
    // The children whose views are on screen while this controller is.
    virtual std::vector<ViewController*> visibleChildren() const;

private:
    void callWillAppear(bool animated);
    void callDidAppear(bool animated);

    std::shared_ptr<View> view_;
    std::optional<std::string> title_;
    ViewController* parent_ = nullptr;
    ViewController* presenter_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    bool visible_ = false;
};

}  // namespace simkit
