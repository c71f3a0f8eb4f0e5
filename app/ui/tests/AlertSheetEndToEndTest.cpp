// The alert sheet as the real Varnel shows it on a virtual display, in a temporary HOME past
// the onboarding with the fake agent: an update the local backend announces at the start, and
// the port of TessikMCP held by another account. What the sheet draws is read by the window
// driver; the alerts are answered with clicks.
#include "VarnelProgram.h"

#include "common/PortHolder.h"
#include "core/settings/ServiceSettings.h"

#include "varnel/testing/FakeBackend.h"

#include "testing/AnotherAccount.h"
#include "testing/UnusedPort.h"

namespace varnel {
namespace {

using nlohmann::json;
using testing::eventually;

constexpr uid_t kOtherAccount = 4396;
// A program that listens on the loopback port it is given.
constexpr char kListen[] =
    "import socket, sys, time\n"
    "listener = socket.socket()\n"
    "listener.bind(('127.0.0.1', int(sys.argv[1])))\n"
    "listener.listen()\n"
    "time.sleep(120)\n";

class AlertSheetEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through with-display.sh"; }

    // Past the onboarding with Claude Code (the fake agent), TessikMCP on `port`, and more.
    ::testing::AssertionResult storeOnboarded(int port, json more = json::object()) {
        json defaults = {
            {"hasCompletedOnboarding", {{"bool", true}}},
            {"claudeCLIPath", {{"text", tools.installFakeAgent().string()}}},
            {"selectedAIProvider", {{"text", "claudeCLI"}}},
            {"selectedToolName", {{"text", "Claude Code"}}},
            {"tessikMCPURL", {{"text", "http://localhost:" + std::to_string(port)}}},
        };
        defaults.update(more);
        if (!testing::storeSettings(tools, defaults)) return ::testing::AssertionFailure() << "settings not stored";
        return ::testing::AssertionSuccess();
    }

    testing::ToolHome tools;
    testing::VarnelProgram varnel{tools};
};

// Mended: the default button (the glow style's larger text and padding) stood 34 pixels high
// and the one beside it 29. Both buttons of an alert are one height.
TEST_F(AlertSheetEndToEndTest, AnAlertsTwoButtonsStandAtOneHeight) {
    testing::FakeBackend backend;
    backend.answer("pre_check", {200, R"({"data": {"latest_version": "99.0.0", "min_version": "0.1.0"}})"});
    ASSERT_TRUE(storeOnboarded(varnel.port(), {{ServiceSettings::kBackendURLKey, {{"text", backend.baseURL()}}}}));
    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.shown("text:Update Available"); })) << varnel.output();
    ASSERT_TRUE(eventually([&] { return varnel.shown("alertButton1"); }));
    auto const download = varnel.item("alertButton0"), later = varnel.item("alertButton1");
    EXPECT_EQ(download.value("text", ""), "Download");
    EXPECT_EQ(later.value("text", ""), "Later");
    EXPECT_EQ(later.value("height", 0.0), download.value("height", -1.0));
    EXPECT_EQ(later.value("y", 0.0), download.value("y", -1.0));
    ASSERT_TRUE(varnel.click("alertButton1"));
    EXPECT_TRUE(eventually([&] { return !varnel.shown("alertSheet"); }));
    EXPECT_TRUE(varnel.quit());
}

// Mended: the title "TessikMCP's port is held by another account" ran on past the sheet's
// right edge. A title wraps inside the sheet, beside its icon.
TEST_F(AlertSheetEndToEndTest, ALongTitleWrapsInsideTheSheet) {
    if (!tessik::testing::canPlayAnotherAccount()) GTEST_SKIP() << "only root can play another account";
    // Another account's program took the port first.
    int const port = tessik::testing::unusedLoopbackPort();
    pid_t const squatter = tessik::testing::startAsAccount(
        kOtherAccount, {"/usr/bin/python3", "-c", kListen, std::to_string(port)}, {}, -1, 120);
    ASSERT_GT(squatter, 0);
    ASSERT_TRUE(eventually([&] { return tessik::loopbackPortHolder(port) == tessik::PortHolder::anotherAccount; }));
    ASSERT_TRUE(storeOnboarded(port));
    ASSERT_TRUE(varnel.start());
    const std::string title = "text:TessikMCP's port is held by another account";
    ASSERT_TRUE(eventually([&] { return varnel.shown(title); })) << varnel.output();
    auto const sheet = varnel.item("alertSheet");
    auto const text = varnel.item(title);
    auto const drawnWidth = varnel.property(title, "contentWidth").get<double>();
    double const sheetRight = sheet.value("x", 0.0) + sheet.value("width", 0.0);
    EXPECT_LE(text.value("x", 0.0) + drawnWidth, sheetRight - 24) << "the sheet's padding is 24";
    EXPECT_GE(varnel.property(title, "lineCount"), 2);
    ASSERT_TRUE(varnel.click("alertButton0"));
    EXPECT_TRUE(eventually([&] { return !varnel.shown("alertSheet"); }));
    EXPECT_TRUE(varnel.quit());
    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);
}

}  // namespace
}  // namespace varnel
