// The sample app's sign-in screen, built in this process, as the screen-HTML command
// writes it: the same golden file the end-to-end test compares the running app against.

#include "HandlerTesting.h"

#include "Screens.h"

#include "companion/models/ProbeResponses.h"
#include "simkit/Containers.h"

#include "testing/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessik::probe {
namespace {

using tessik::testing::readFile;

TEST(ScreenHtmlCommand, TheSignInScreenMatchesItsGoldenFile) {
    testing::HandlerFixture f;
    sampleapp::ShopContext context;
    auto login = std::make_shared<sampleapp::LoginViewController>(context);
    auto window = f.app.addWindow(true);
    window->setRootViewController(simkit::NavigationController::create(login));
    window->layoutIfNeeded();
    f.screens.controllerDidAppear(*login);

    f.handle(companion::CompanionMessageType::commandScreenHTML, "");
    auto reply = f.onlyReply<companion::ScreenHTMLResponse>(companion::CompanionMessageType::responseScreenHTML);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->html, readFile(std::filesystem::path(PROBE_TEST_DATA) / "sign-in-screen.html"));
    EXPECT_EQ(reply->elementCount, 5);
    EXPECT_EQ(reply->screen, "Sample App.Login");
}

}  // namespace
}  // namespace tessik::probe
