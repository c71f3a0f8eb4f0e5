/*
 * Checks which view controllers are told that they appeared, in what order, and what the
 * containers put into the view tree. NamedController writes to a log owned by the test, and
 * AppearanceHook replaces the base did-appear body in the shared method table, so one log shows
 * the hook and the overrides together. The hook has to exist before the screens appear, and its
 * destructor puts the saved body back for the tests that follow.
 */
#include "simkit/Containers.h"
#include "simkit/HookPoints.h"
#include "simkit/MethodTable.h"
#include "simkit/Scene.h"
#include "simkit/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace simkit {
namespace {

using AppearBody = void(ViewController&, bool);

// Logs its appearances under a chosen class name. It holds the log by reference, so the log must
// outlive it.
class NamedController : public ViewController {
public:
    NamedController(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    std::string className() const override { return name_; }
    void viewDidAppear(bool animated) override
    {
        // The base method runs the body in the method table, so a hook's line comes before this
        // override's own.
        ViewController::viewDidAppear(animated);
        log_.push_back("didAppear " + name_);
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// Installs a replacement of the did-appear body for one test, calling the saved body first.
class AppearanceHook {
public:
    explicit AppearanceHook(std::vector<std::string>& log)
    {
        auto& table = MethodTable::shared();
        // The saved body is copied out before it is replaced. The dereference needs a body to be
        // registered under this name already.
        saved_ = *table.implementation<AppearBody>(hooks::kViewControllerClass, hooks::kViewDidAppear);
        // The new body has its own copy of the saved one, but only a reference to the log, which
        // must therefore outlive the hook.
        table.setImplementation<AppearBody>(hooks::kViewControllerClass, hooks::kViewDidAppear,
            [saved = saved_, &log](ViewController& controller, bool animated) {
                saved(controller, animated);
                log.push_back("hook " + controller.className());
            });
    }
    ~AppearanceHook()
    {
        MethodTable::shared().setImplementation<AppearBody>(hooks::kViewControllerClass, hooks::kViewDidAppear, saved_);
    }

private:
    std::function<AppearBody> saved_;
};

TEST(ViewControllerTest, AnExchangedAppearanceBodyRunsForEveryControllerThatAppears)
{
    std::vector<std::string> log;
    AppearanceHook hook(log);
    auto scene = WindowScene::create();
    auto window = Window::create(scene);
    auto login = std::make_shared<NamedController>("SampleApp.LoginViewController", log);
    auto nav = NavigationController::create(login);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();

    auto list = std::make_shared<NamedController>("SampleApp.ProductListViewController", log);
    nav->pushViewController(list, true);
    nav->popViewController(true);

    // Showing the window reports the navigation controller and its root, the push reports the
    // list, and the pop reports the login screen a second time. The navigation controller has no
    // logging override, so it leaves only a hook line.
    EXPECT_EQ(log, (std::vector<std::string> {
                       "hook UINavigationController",
                       "hook SampleApp.LoginViewController",
                       "didAppear SampleApp.LoginViewController",
                       "hook SampleApp.ProductListViewController",
                       "didAppear SampleApp.ProductListViewController",
                       "hook SampleApp.LoginViewController",
                       "didAppear SampleApp.LoginViewController",
                   }));
    EXPECT_TRUE(window->isKeyWindow());
}

// The root of a stack offers no way back, not even a hidden one that a reader of the view
// tree would still find; a pushed screen does.
TEST(ViewControllerTest, OnlyAPushedScreenHasABackButton)
{
    std::vector<std::string> log;
    auto scene = WindowScene::create();
    auto window = Window::create(scene);
    auto nav = NavigationController::create(std::make_shared<NamedController>("Home", log));
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto backButtons = [&] {
        int count = 0;
        // The lambda calls itself for the children, so it needs a declared std::function type;
        // auto can't be used inside its own initialiser.
        std::function<void(const View&)> walk = [&](const View& view) {
            if (view.accessibilityLabel() == "Back")
                ++count;
            for (auto& child : view.subviews())
                walk(*child);
        };
        walk(*window);
        return count;
    };
    EXPECT_EQ(backButtons(), 0);
    nav->pushViewController(std::make_shared<NamedController>("Detail", log), false);
    EXPECT_EQ(backButtons(), 1);
    nav->popViewController(false);
    EXPECT_EQ(backButtons(), 0);
}

TEST(ViewControllerTest, TabsAppearWhenSelectedAndHostingNamesCarryTheHostedView)
{
    std::vector<std::string> log;
    AppearanceHook hook(log);
    auto window = Window::create(WindowScene::create());
    auto settings = HostingController::create("SampleApp.SettingsView", View::create());
    auto tabs = TabBarController::create({std::make_shared<NamedController>("SampleApp.ShopViewController", log), settings});
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    // Index 1 is the hosting controller, so its appearance is the last line in the log.
    tabs->setSelectedIndex(1);

    EXPECT_EQ(log.back(), "hook UIHostingController<SampleApp.SettingsView>");
    // One container view lies between the selected screen's view and the tab controller's own
    // view.
    EXPECT_EQ(settings->view()->superview()->superview(), tabs->view().get());
}

}  // namespace
}  // namespace simkit
