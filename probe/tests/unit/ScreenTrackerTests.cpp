/*
 * Checks how a class name and title become a readable screen name, and how the tracker keeps the
 * current one. `install` puts a body of the tracker's around the did-appear method in the method
 * table and names the screen already showing in the key window. From then on an appearance runs
 * the earlier body first and then records the name, in the tracker and in `ProbeState`, unless the
 * controller is of a kind that names no screen. The method must be in the table before the first
 * `install`, so the fixture adds one in its constructor.
 */
#include "screen/ProbeScreenTracker.h"
#include "screen/ScreenNaming.h"

#include "ViewTesting.h"

#include "simkit/ClassRegistry.h"
#include "simkit/Containers.h"
#include "simkit/HookPoints.h"
#include "simkit/MethodTable.h"
#include "simkit/ViewController.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessik::probe {
namespace {

using DidAppear = void(simkit::ViewController&, bool);

using testing::NamedController;
using testing::TestApp;

TEST(ScreenNaming, NamesScreensFromClassNamesAndTitles) {
    // One suffix is cut, and only if something is left: "ViewController" cannot lose all of
    // itself, so "Controller" goes and "View" remains. A space goes only between a lower-case
    // letter and a capital, so "MyURLLoader" splits once, after the y, and "Step2Details" not at
    // all. For a hosting controller a title that is not empty wins, then the type in the brackets
    // without its module, unsplit. Without a usable pair of brackets the name is "SwiftUI View".
    struct Case {
        const char* name;
        const char* className;
        std::optional<std::string> title;
        const char* expected;
    } kCases[] = {
        {"view controller suffix", "ProfileSettingsViewController", {}, "Profile Settings"},
        {"screen suffix", "PaymentScreen", {}, "Payment"},
        {"short suffix", "LoginVC", {}, "Login"},
        {"controller suffix", "CartController", {}, "Cart"},
        {"only one suffix is cut", "HomeScreenViewController", {}, "Home Screen"},
        {"a whole-name suffix is passed over", "ViewController", {}, "View"},
        {"nothing left to cut", "Controller", {}, "Controller"},
        {"nothing left to cut, short", "VC", {}, "VC"},
        {"capitals in a row stay together", "URLLoader", {}, "URLLoader"},
        {"capitals after a lower-case letter", "MyURLLoader", {}, "My URLLoader"},
        {"digits split nothing", "Step2Details", {}, "Step2Details"},
        {"non-ASCII letters", "CaféÉcranViewController", {}, "Café Écran"},
        {"the title wins for a hosted view", "UIHostingController<ContentView>", "Cart", "Cart"},
        {"an empty title does not", "UIHostingController<ContentView>", "", "ContentView"},
        {"hosted view type", "UIHostingController<ContentView>", {}, "ContentView"},
        {"qualified hosted view type", "UIHostingController<MyApp.ContentView>", {}, "ContentView"},
        {"no hosted view type", "UIHostingController", {}, "SwiftUI View"},
        {"brackets out of order", "UIHostingController>x<", {}, "SwiftUI View"},
        {"mangled without a demangler", "_TtGC7SwiftUI19UIHostingControllerV5MyApp4Home_", {}, "SwiftUI View"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(humanReadableScreenName(c.className, c.title), c.expected);
    }
}

// The tracker is constructed with the state, the method table and the class registry, so these are
// declared before it and outlive it.
struct TrackerFixture {
    ProbeState state;
    simkit::MethodTable methods;
    simkit::ClassRegistry classes;
    ProbeScreenTracker tracker{state, methods, classes};
    TestApp app;
    std::vector<std::string> calls;

    TrackerFixture() {
        // Stands for the method as the app has it before the probe is installed. Each entry holds
        // the screen name at the moment this body runs, which shows whether the tracker records
        // before or after it. The body captures `this`, so a fixture must not be moved or copied.
        methods.add<DidAppear>(simkit::hooks::kViewControllerClass, simkit::hooks::kViewDidAppear,
                               [this](simkit::ViewController& controller, bool) {
                                   calls.push_back("base " + controller.className() + " screen " + tracker.currentScreenName());
                               });
    }

    // Goes through the method table, so it runs whatever body is there at that time, the tracker's
    // after `install`. The method is looked up under the base controller class, whatever class
    // name the controller itself reports.
    void appear(simkit::ViewController& controller) {
        methods.call<DidAppear>(simkit::hooks::kViewControllerClass, simkit::hooks::kViewDidAppear, controller, true);
    }
};

TEST(ProbeScreenTracker, NamesTheScreenAfterTheReplacedBodyRan) {
    TrackerFixture f;
    EXPECT_EQ(f.tracker.currentScreenName(), "Unknown");
    f.tracker.install(f.app.application);
    NamedController checkout("CheckoutViewController");
    f.appear(checkout);
    // The entry still says "Unknown", so the earlier body ran first and the name "Checkout" was
    // recorded only after it returned.
    EXPECT_EQ(f.calls, std::vector<std::string>{"base CheckoutViewController screen Unknown"});
    EXPECT_EQ(f.tracker.currentScreenName(), "Checkout");
    EXPECT_EQ(f.state.currentScreen(), "Checkout");
}

// Screen tracking starts after the app's first screen appeared; that screen is named at
// install, from the key window's top controller.
TEST(ProbeScreenTracker, NamesTheScreenAlreadyShowingAtInstall) {
    using simkit::NavigationController;
    using simkit::TabBarController;
    // Returns a shared pointer because windows and containers are given their controllers that
    // way.
    auto named = [](const char* className) { return std::make_shared<NamedController>(className); };
    // The search goes down from the root controller: to the top of a navigation stack, to the
    // selected tab and on into its stack, or to a presented controller. If what it finds there
    // names no screen, as with the alert, the screen beneath is used. The roots are functions, so
    // each case builds its own tree when its turn comes.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<simkit::ViewController>()> root;
        const char* expected;
    } const kCases[] = {
        {"a plain root", [&] { return named("SignInViewController"); }, "Sign In"},
        {"the top of a navigation stack",
         [&] {
             auto stack = NavigationController::create(named("ProductListViewController"));
             stack->pushViewController(named("ProductDetailViewController"), false);
             return stack;
         },
         "Product Detail"},
        {"the selected tab's stack",
         [&] {
             auto tabs = TabBarController::create(
                 {NavigationController::create(named("HomeViewController")), NavigationController::create(named("CartVC"))});
             // The second tab has to be selected, since the first would give "Home" and could not
             // be told from a search that ignores the selection.
             tabs->setSelectedIndex(1);
             return tabs;
         },
         "Cart"},
        {"a presented controller",
         [&] {
             auto root = named("HomeViewController");
             root->present(named("CheckoutScreen"), false);
             return root;
         },
         "Checkout"},
        {"an alert leaves the screen under it",
         [&] {
             auto root = NavigationController::create(named("LoginViewController"));
             root->present(named("UIAlertController"), false);
             return root;
         },
         "Login"},
        {"nothing that names a screen", [&] { return named("UINavigationController"); }, "Unknown"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A tracker installs only once, so each case needs a fixture of its own, with the root set
        // before `install`.
        TrackerFixture f;
        auto window = f.app.addWindow(true);
        window->setRootViewController(c.root());
        f.tracker.install(f.app.application);
        EXPECT_EQ(f.tracker.currentScreenName(), c.expected);
        EXPECT_EQ(f.state.currentScreen(), c.expected);
        EXPECT_TRUE(f.calls.empty()) << "no appearance is replayed";
    }
}

// A window that is not key is passed over at install, and the name stays "Unknown". Later
// appearances are not tied to the key window: the checkout controller is in no window at all and
// still names the screen.
TEST(ProbeScreenTracker, OnlyTheKeyWindowNamesTheScreenAtInstall) {
    TrackerFixture f;
    auto window = f.app.addWindow(false);
    window->setRootViewController(std::make_shared<NamedController>("HiddenViewController"));
    f.tracker.install(f.app.application);
    EXPECT_EQ(f.tracker.currentScreenName(), "Unknown");
    NamedController checkout("CheckoutViewController");
    f.appear(checkout);
    EXPECT_EQ(f.tracker.currentScreenName(), "Checkout");
}

TEST(ProbeScreenTracker, SkipsControllersThatNameNoScreen) {
    TrackerFixture f;
    // These two names would pass as an app's screens; only the bundle path they are registered
    // with marks them as the system's, one under /System/Library and one under /usr/lib. Classes
    // missing from the registry, such as "HomeViewController", do name screens.
    f.classes.add("SystemSettingsViewController", "/System/Library/PrivateFrameworks/Settings.framework");
    f.classes.add("LibraryViewController", "/usr/lib/swift/Library.bundle");
    f.tracker.install(f.app.application);
    // A known screen comes first, so that the loop can show that a skipped controller leaves the
    // last name in place and does not reset it to "Unknown".
    NamedController home("HomeViewController");
    f.appear(home);
    // The list covers containers and alerts, names that start with an underscore, classes of the
    // probe's and the companion's modules, a hosting controller whose view belongs to the probe,
    // the two registered system classes and the bare base class.
    for (const char* className : {"UINavigationController", "UITabBarController", "UIAlertController", "_UIRemoteController",
                                  "_PrivateController", "TessikProbe.OverlayController", "Tessik.CompanionController",
                                  "UIHostingController<TessikProbe.OrbView>",
                                  "SystemSettingsViewController", "LibraryViewController", "UIViewController"}) {
        SCOPED_TRACE(className);
        NamedController controller(className);
        f.appear(controller);
        EXPECT_EQ(f.tracker.currentScreenName(), "Home");
        EXPECT_EQ(f.state.currentScreen(), "Home");
    }
}

// The probe's own classes are told by their module, so an app's screens whose names hold the
// same words are still named (the bare word test would skip them).
TEST(ProbeScreenTracker, AppScreensNamedLikeTheProbeStillNameScreens) {
    TrackerFixture f;
    f.tracker.install(f.app.application);
    // The module is the whole part before the dot, so "TessikProbeLike" is not taken for
    // "TessikProbe", and a name without a dot has no module to compare. Outside brackets the
    // module stays in the screen name: "Shop.ProbeResultsVC" loses "VC" and is split into
    // "Shop.Probe Results". In brackets it is dropped, which leaves "ProbeView".
    struct Case {
        const char* className;
        const char* expected;
    } kCases[] = {
        {"MyProbeViewController", "My Probe"},
        {"TessikDemoViewController", "Tessik Demo"},
        {"Shop.ProbeResultsVC", "Shop.Probe Results"},
        {"TessikProbeLike.HomeScreen", "Tessik Probe Like.Home"},
        {"UIHostingController<Shop.ProbeView>", "ProbeView"},
    };
    // The cases share one tracker and expect different names, so a controller that was wrongly
    // skipped would show the name of the case before.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.className);
        NamedController controller(c.className);
        f.appear(controller);
        EXPECT_EQ(f.tracker.currentScreenName(), c.expected);
    }
}

// The type in the brackets names the screen, without its module and without a split, so
// "Shop.CartView" gives "CartView".
TEST(ProbeScreenTracker, HostingControllersNameScreensWhateverTheirBundle) {
    TrackerFixture f;
    f.tracker.install(f.app.application);
    NamedController hosted("UIHostingController<Shop.CartView>");
    f.appear(hosted);
    EXPECT_EQ(f.tracker.currentScreenName(), "CartView");
}

// After a second `install` one appearance still reaches the fixture's own body exactly once, and
// the screen is named as usual.
TEST(ProbeScreenTracker, InstallsOnce) {
    TrackerFixture f;
    f.tracker.install(f.app.application);
    f.tracker.install(f.app.application);
    NamedController checkout("CheckoutViewController");
    f.appear(checkout);
    EXPECT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.tracker.currentScreenName(), "Checkout");
}

TEST(ProbeScreenTracker, WithoutTheMethodNoScreenIsEverRecorded) {
    // The parts are set up by hand because the fixture would add the method in its constructor,
    // and this test needs the first `install` to find none.
    ProbeState state;
    simkit::MethodTable methods;
    simkit::ClassRegistry classes;
    ProbeScreenTracker tracker{state, methods, classes};
    TestApp app;
    tracker.install(app.application);
    // Now the method exists, but the tracker has already settled that there is nothing to replace.
    // The call below therefore runs this empty body alone, and the name stays "Unknown".
    methods.add<DidAppear>(simkit::hooks::kViewControllerClass, simkit::hooks::kViewDidAppear,
                           [](simkit::ViewController&, bool) {});
    tracker.install(app.application);  // a failed lookup is not retried
    NamedController checkout("CheckoutViewController");
    methods.call<DidAppear>(simkit::hooks::kViewControllerClass, simkit::hooks::kViewDidAppear, checkout, false);
    EXPECT_EQ(tracker.currentScreenName(), "Unknown");
}

}  // namespace
}  // namespace tessik::probe
