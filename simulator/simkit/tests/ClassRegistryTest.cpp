/*
 * Checks two kinds of bookkeeping: which bundle a class name belongs to, and which windows a scene
 * lists and treats as key. The registry test uses a registry of its own, so the classes it adds
 * stay out of other tests.
 */
#include "simkit/ClassRegistry.h"
#include "simkit/Scene.h"
#include "simkit/Window.h"

#include <gtest/gtest.h>

namespace simkit {
namespace {

TEST(ClassRegistryTest, ToolkitClassesLiveInTheSystemBundleAndAppClassesInTheMainOne)
{
    ClassRegistry registry;
    registry.setMainBundlePath("/apps/SampleShop.app");
    registry.add("SampleApp.CheckoutViewController");
    registry.add("Plugin.Widget", "/apps/SampleShop.app/Plugins/Widget.bundle");
    struct Case {
        const char* className;
        bool registered;
        std::string bundlePath;
    };
    // Being registered and having a bundle path are separate answers. Two of these names are not
    // registered and still resolve to a path, one to the system bundle and one to the main bundle.
    const Case cases[] = {
        {"UIViewController", true, ClassRegistry::kSystemBundlePath},
        {"UINavigationController", true, ClassRegistry::kSystemBundlePath},
        {"UIHostingController<SampleApp.SettingsView>", false, ClassRegistry::kSystemBundlePath},
        {"SampleApp.CheckoutViewController", true, "/apps/SampleShop.app"},
        {"Plugin.Widget", true, "/apps/SampleShop.app/Plugins/Widget.bundle"},
        {"Tessik.CompanionServer", false, "/apps/SampleShop.app"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.className);
        EXPECT_EQ(registry.contains(c.className), c.registered);
        EXPECT_EQ(registry.bundlePath(c.className), c.bundlePath);
    }
}

TEST(WindowSceneTest, ListsLiveWindowsAndOneKeyWindow)
{
    auto scene = WindowScene::create();
    auto first = Window::create(scene);
    auto second = Window::create(scene);
    {
        // The scene does not keep its windows alive. When this block ends the last owner is gone,
        // and the list shrinks from three to two, in creation order.
        auto passing = Window::create(scene);
        EXPECT_EQ(scene->windows().size(), 3u);
    }
    EXPECT_EQ(scene->windows(), (std::vector<std::shared_ptr<Window>> {first, second}));

    first->makeKeyAndVisible();
    // A scene has one key window, so making the second one key takes that status from the first.
    second->makeKeyWindow();
    EXPECT_FALSE(first->isKeyWindow());
    EXPECT_TRUE(second->isKeyWindow());

    // Detaching a window removes it from the scene's list and also ends its key status.
    second->setWindowScene(nullptr);
    EXPECT_FALSE(second->isKeyWindow());
    EXPECT_EQ(scene->windows(), (std::vector<std::shared_ptr<Window>> {first}));
}

}  // namespace
}  // namespace simkit
