// The screen and input commands against the probe inside the real sample app: find the
// sign-in button, type into the focused fields, tap to sign in, scroll the product list,
// read the screen as HTML, audit the promotions screen with its planted faults, read the
// help page's web console and see the overlay in the device's screenshots.

#include "ServerTesting.h"
#include "SimulatorSession.h"

#include "common/JsonCoding.h"
#include "companion/models/ProbeCommands.h"
#include "companion/models/ProbeResponses.h"

#include "simkit/Renderer.h"
#include "testing/Files.h"
#include "testing/UpdateReferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

namespace tessik::probe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using companion::CompanionMessage;
using companion::CompanionMessageType;
using testing::TestClient;

using tessik::testing::readFile;

class ScreenAndInputEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto udid = session_.launchSampleAppWithProbe();
        ASSERT_TRUE(udid.has_value());
        udid_ = *udid;
        auto probe = testing::advertisedProbe(*session_.discoveryDirectory());
        ASSERT_TRUE(probe.has_value());
        client_ = std::make_unique<TestClient>(*probe);
        auto sync = client_->nextNonHeartbeat(10s);
        ASSERT_TRUE(sync.has_value());
        ASSERT_EQ(sync->type, CompanionMessageType::syncFull);
    }

    // Sends a command and waits for the reply that carries its request id.
    template <typename Reply>
    std::optional<Reply> ask(CompanionMessageType kind, const std::string& payload = {}) {
        auto command = CompanionMessage::empty(kind);
        command.payload.assign(payload.begin(), payload.end());
        command.requestId = Uuid::random();
        client_->send(command);
        for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
            auto message = client_->nextNonHeartbeat(10s);
            if (!message) break;
            if (message->requestId != command.requestId) continue;  // events of the app
            auto reply = message->decodePayload<Reply>();
            EXPECT_TRUE(reply.ok()) << companion::rawValue(message->type);
            if (!reply) return std::nullopt;
            return std::move(reply.value());
        }
        ADD_FAILURE() << "no reply to " << companion::rawValue(kind);
        return std::nullopt;
    }

    std::string input(CompanionMessageType kind, const std::string& payload) {
        auto result = ask<companion::InputResult>(kind, payload);
        if (!result) return "no reply";
        return (result->success ? "ok: " : "failed: ") + result->message;
    }

    // The screen text's lines.
    std::vector<std::string> screenLines() {
        auto text = ask<companion::ScreenTextResponse>(CompanionMessageType::commandScreenText);
        return text ? text->lines : std::vector<std::string>{};
    }

    // The one element labelled exactly `text`.
    std::optional<companion::FoundElement> findOne(const std::string& text) {
        auto found = ask<companion::FindResponse>(CompanionMessageType::commandFindElement,
                                                  R"({"text": ")" + text + R"(", "exact": true})");
        if (!found || found->results.size() != 1) return std::nullopt;
        return found->results[0];
    }

    // Waits until the screen text's screen name contains `name`.
    bool waitForScreen(const std::string& name) {
        for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
            auto text = ask<companion::ScreenTextResponse>(CompanionMessageType::commandScreenText);
            if (text && text->screen.find(name) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    void axe(std::vector<std::string> arguments) {
        auto result = session_.axe(udid_, std::move(arguments));
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    }

    void signIn() {
        auto button = findOne("Sign In");
        ASSERT_TRUE(button.has_value());
        axe({"tap", "--id", "login.email"});
        EXPECT_EQ(input(CompanionMessageType::commandTypeText, R"({"text": "ann@example.com"})"), "ok: Typed 15 characters");
        axe({"tap", "--id", "login.password"});
        EXPECT_EQ(input(CompanionMessageType::commandTypeText, R"({"text": "secret"})"), "ok: Typed 6 characters");
        EXPECT_EQ(input(CompanionMessageType::commandTap, R"({"x": )" + std::to_string(button->centerX) + R"(, "y": )" +
                                                               std::to_string(button->centerY) + "}"),
                  "ok: Tapped control: Sign In");
        ASSERT_TRUE(waitForScreen("Product List"));
    }

    // Sends a command that has no reply.
    void tell(CompanionMessageType kind, const std::string& payload = {}) {
        auto command = CompanionMessage::empty(kind);
        command.payload.assign(payload.begin(), payload.end());
        client_->send(command);
    }

    // The device's screen, as `xcrun simctl io booted screenshot` writes it.
    std::vector<std::uint8_t> screenshot(const std::string& name) {
        auto file = session_.home() / (name + ".png");
        auto result = session_.run({"xcrun", "simctl", "io", "booted", "screenshot", file.string()});
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        auto bytes = readFile(file);
        return {bytes.begin(), bytes.end()};
    }

    simulator::testing::SimulatorSession session_{{.name = "probe-inspect-e2e",
                                                   .discoveryFolder = "registry",
                                                   .onRunFailure = [](const std::string& message) { ADD_FAILURE() << message; }}};
    std::string udid_;
    std::unique_ptr<TestClient> client_;
};

TEST_F(ScreenAndInputEndToEndTest, SignsInThroughTheProbeAndScrollsTheList) {
    auto button = findOne("Sign In");
    ASSERT_TRUE(button.has_value());
    EXPECT_EQ(button->type, "Button");
    EXPECT_TRUE(button->isButton);
    EXPECT_EQ(button->centerX, button->x + button->width / 2);

    // Nothing is focused yet: the probe types nowhere.
    EXPECT_EQ(input(CompanionMessageType::commandTypeText, R"({"text": "x"})"), "failed: No text field is focused");
    signIn();

    // Only the rows in view have cells, as UIKit's tables hold them, so the screen text is
    // what a user sees (it named every row of the list, however far below the screen).
    auto shows = [](const std::vector<std::string>& lines, const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    auto lines = screenLines();
    EXPECT_TRUE(shows(lines, "Coffee Mug"));
    EXPECT_FALSE(shows(lines, "Compact Umbrella"));

    // A finger moving up 300 points scrolls the list; the reply names what really moved,
    // which a row's new place confirms, and the rows scrolled into view are on the screen.
    auto before = findOne("Dot Notebook");
    ASSERT_TRUE(before.has_value());
    auto scrolled = ask<companion::InputResult>(CompanionMessageType::commandSwipe,
                                                R"({"x1": 195, "y1": 600, "x2": 195, "y2": 300, "duration": 0.3})");
    ASSERT_TRUE(scrolled.has_value());
    EXPECT_TRUE(scrolled->success) << scrolled->message;
    lines = screenLines();
    EXPECT_TRUE(shows(lines, "Compact Umbrella"));
    EXPECT_FALSE(shows(lines, "Coffee Mug"));
    auto after = findOne("Dot Notebook");
    ASSERT_TRUE(after.has_value());
    auto moved = before->y - after->y;
    EXPECT_GT(moved, 0);
    EXPECT_LE(moved, 300);
    EXPECT_EQ(scrolled->message, "Scrolled by (0," + std::to_string(moved) + ")");
}

TEST_F(ScreenAndInputEndToEndTest, TheSignInScreenAsHtml) {
    auto html = ask<companion::ScreenHTMLResponse>(CompanionMessageType::commandScreenHTML);
    ASSERT_TRUE(html.has_value());
    EXPECT_EQ(html->html, readFile(fs::path(PROBE_TEST_DATA) / "sign-in-screen.html"));
    EXPECT_EQ(html->elementCount, std::count(html->html.begin(), html->html.end(), '\n') - 1);
}

TEST_F(ScreenAndInputEndToEndTest, TheAuditFindsThePlantedFaults) {
    signIn();
    EXPECT_EQ(session_.run({"xcrun", "simctl", "openurl", "booted", "sampleshop://promotions"}).exitStatus, 0);
    ASSERT_TRUE(waitForScreen("Promotions"));
    auto audit = ask<companion::AccessibilityAuditResponse>(CompanionMessageType::commandAccessibilityAudit);
    ASSERT_TRUE(audit.has_value());
    std::vector<std::string> found;
    for (const auto& issue : audit->issues) found.push_back(issue.element + ": " + issue.issue + " (" + issue.severity + ")");
    EXPECT_EQ(found, (std::vector<std::string>{
                         "Image at (195,195): Image missing accessibility description (warning)",
                         "Button \"Close\": Touch target too small (24x24, minimum 44x44) (warning)",
                     }));
    EXPECT_EQ(audit->issueCount, static_cast<std::int64_t>(audit->issues.size()));
}

// The share of pixels whose colour differs in a channel by more than a small tolerance;
// 1 when the images cannot be compared.
double changedShare(const std::vector<std::uint8_t>& actualPng, const std::vector<std::uint8_t>& referencePng) {
    constexpr double kChannelTolerance = 24.0 / 255;
    auto actual = simkit::decodePng(actualPng);
    auto reference = simkit::decodePng(referencePng);
    if (!actual || !reference || actual->width != reference->width || actual->height != reference->height) return 1;
    long changed = 0;
    for (int y = 0; y < actual->height; ++y)
        for (int x = 0; x < actual->width; ++x) {
            auto a = actual->pixel(x, y), r = reference->pixel(x, y);
            if (std::max({std::abs(a.red - r.red), std::abs(a.green - r.green), std::abs(a.blue - r.blue)}) > kChannelTolerance)
                ++changed;
        }
    return static_cast<double>(changed) / (actual->width * actual->height);
}

constexpr double kChangedPixelLimit = 0.005;

TEST_F(ScreenAndInputEndToEndTest, TheHelpPagesConsoleAndTheOverlayOnTheDevicesScreen) {
    signIn();
    EXPECT_EQ(session_.run({"xcrun", "simctl", "openurl", "booted", "sampleshop://settings"}).exitStatus, 0);
    ASSERT_TRUE(waitForScreen("Settings"));
    axe({"tap", "--id", "settings.help"});

    // The page's script runs once the page has loaded: four of its five calls are captured.
    std::optional<companion::WebViewConsoleResponse> all;
    for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
        all = ask<companion::WebViewConsoleResponse>(CompanionMessageType::commandGetWebViewConsole, "{}");
        if (all && all->totalCount >= 4) break;
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(all.has_value());
    std::vector<std::string> lines;
    for (auto& entry : all->entries) lines.push_back(entry.level + ": " + entry.message);
    EXPECT_EQ(lines, (std::vector<std::string>{R"(log: Help page loaded {"section":"faq","articles":3})", "debug: Help page debug 42",
                                               "warn: Help page: slow network", "error: Help page: could not load chat null"}));
    auto errors = ask<companion::WebViewConsoleResponse>(CompanionMessageType::commandGetWebViewConsole,
                                                         R"({"level":"warn","limit":1})");
    ASSERT_TRUE(errors.has_value());
    ASSERT_EQ(errors->entries.size(), 1u);
    EXPECT_EQ(errors->entries[0].message, "Help page: slow network");
    EXPECT_EQ(errors->entries[0].url, "https://sampleshop.test/help");
    EXPECT_EQ(errors->totalCount, 4);

    // The app alone: the orb of the commands above faded out.
    tell(CompanionMessageType::commandHideOverlay);
    std::this_thread::sleep_for(1s);
    auto appAlone = screenshot("app-alone");

    // The failed check's red badge stays 0.9 s; a slow machine gets more than one try.
    auto reference = fs::path(PROBE_TEST_DATA) / "overlay-failed-verify.png";
    auto referencePng = readFile(reference);
    std::vector<std::uint8_t> withBadge;
    double share = 1;
    for (int attempt = 0; attempt < 3 && share > kChangedPixelLimit; ++attempt) {
        tell(CompanionMessageType::commandShowOverlay, R"({"category":"verify","detail":"cart total","passed":false})");
        withBadge = screenshot("failed-verify");
        if (tessik::testing::updatingReferences()) {
            std::ofstream(reference, std::ios::binary).write(reinterpret_cast<const char*>(withBadge.data()),
                                                             static_cast<std::streamsize>(withBadge.size()));
            return;
        }
        share = changedShare(withBadge, {referencePng.begin(), referencePng.end()});
    }
    if (share > kChangedPixelLimit)
        std::ofstream(fs::current_path() / "overlay-failed-verify-actual.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(withBadge.data()), static_cast<std::streamsize>(withBadge.size()));
    EXPECT_LE(share, kChangedPixelLimit) << "kept as overlay-failed-verify-actual.png";
    auto badge = simkit::decodePng(withBadge);
    ASSERT_TRUE(badge.ok());
    // Inside the badge, left of its mark: 16 points left of (195, 382), at 2 pixels a point.
    auto red = badge->pixel(358, 764);
    EXPECT_GT(red.red, 0.9);
    EXPECT_LT(red.green, 0.4);

    tell(CompanionMessageType::commandHideOverlay);
    std::this_thread::sleep_for(1500ms);
    EXPECT_LE(changedShare(screenshot("after-hide"), appAlone), kChangedPixelLimit);
}

}  // namespace
}  // namespace tessik::probe
