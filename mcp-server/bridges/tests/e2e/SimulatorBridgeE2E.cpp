// The simulator bridge driving the stand-in simulator for real: simctl and AXe stand-ins,
// the sample app, and the probe library staged and inserted at launch.

#include "SimulatorSession.h"
#include "bridges/AndroidCapture.h"
#include "bridges/SimulatorBridge.h"
#include "common/Base64.h"
#include "support/Fakes.h"
#include "testing/ShippedTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace tessik::bridges::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBundleId = simulator::testing::kSampleAppBundleId;

// Polls every 50 ms for up to 15 seconds, so the condition runs many times and must bear
// repeating.
bool waitFor(const std::function<bool()>& condition) {
    for (auto deadline = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < deadline;) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    // One last look after the deadline, for a condition that came true during the final sleep.
    return condition();
}

// Everything the stand-in keeps (device state, logs, marker, staged probe) lives in one
// temporary folder that is both HOME and TESSIK_TMP_DIR.
class SimulatorBridgeE2E : public ::testing::Test {
protected:
    // Both fromEnvironment calls read the variables set by environment_, which is in place by now
    // because members are constructed before SetUp runs.
    void SetUp() override {
        android.emplace(runner, clock, AndroidCaptureSettings::fromEnvironment());
        auto settings = SimulatorBridgeSettings::fromEnvironment(nullptr);
        // The bridge as the shipped TessikMCP runs it: AXe and the probe in its Bundled/ folder.
        settings.executableDirectory = tessik::testing::shippedTree();
        // The signing step still runs, but `true` succeeds without doing anything, so the machine
        // needs no codesign.
        settings.codesignPath = "true";
        bridge.emplace(runner, *android, clock, settings);
    }

    // Runs even when an ASSERT ended the test early, so the app does not outlive it. The result is
    // ignored because the app has normally been stopped already.
    void TearDown() override {
        bridge->runTool({"xcrun", "simctl", "terminate", "booted", kBundleId}, 10s);
    }

    // Takes the first device of the first runtime, which must therefore hold at least one.
    std::string simulatorUdid() {
        auto listing = bridge->runTool({"xcrun", "simctl", "list", "devices", "available", "-j"}, 30s);
        EXPECT_TRUE(listing);
        auto devices = json::Json::parse(listing.value_or("{}"), nullptr, false);
        return devices["devices"].begin().value()[0]["udid"].get<std::string>();
    }

    // Must stay ahead of environment_, which is initialised from it; members are built in the
    // order of their declaration.
    simulator::testing::SimulatorSession session_{{.name = "bridges-e2e"}};
    simulator::testing::ScopedEnvironment environment_{session_.environment()};
    SystemCommandRunner runner;
    SystemClock clock;
    std::optional<AndroidCapture> android;
    std::optional<SimulatorBridge> bridge;
};

// The steps depend on each other: boot, install, launch, sign in, then look at the screen. The
// app's process id comes from the launch answer and is used at the end to see that it has gone.
TEST_F(SimulatorBridgeE2E, LaunchWithTheProbeTapTypeScreenshotAndStop) {
    auto udid = simulatorUdid();
    EXPECT_EQ(bridge->resolveUDID(), std::nullopt) << "nothing is booted yet";
    EXPECT_EQ(bridge->bootSimulator(udid), "");
    ASSERT_TRUE(bridge->runTool({"xcrun", "simctl", "install", "booted", simulator::testing::sampleAppBundle()}, 30s));
    EXPECT_EQ(bridge->setDefaults(json::Json{{"bundleId", kBundleId}}), R"(Defaults updated: ["bundleId": "com.tessik.SampleShop"])");

    auto launched = bridge->launchApp({}, {}, ProbeInjection::With).text;
    ASSERT_TRUE(launched.starts_with(std::string(kBundleId) + ": ")) << launched;
    EXPECT_EQ(launched.find("without TessikProbe"), std::string::npos) << launched;
    // The launch returns without waiting for the probe, so its ready file has to be polled for.
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(session_.home() / "tessprobe_ready"); })) << "the probe is up";
    EXPECT_TRUE(std::filesystem::is_regular_file(session_.home() / "TessikProbe.dylib"));

    // Only the bundle was set as a default, so this UDID comes from asking simctl; the empty
    // result before the boot was not kept.
    EXPECT_EQ(bridge->resolveUDID(), udid);
    // A braced list is evaluated from left to right, so the taps and texts happen in the order
    // written, all of them before the first answer is checked.
    for (auto answer : {bridge->tap({}, {}, {}, "login.email", {}), bridge->typeText("shopper@example.com"),
                        bridge->tap({}, {}, {}, "login.password", {}), bridge->typeText("hunter22"),
                        bridge->tap({}, {}, "Sign In", {}, {})})
        EXPECT_FALSE(answer.starts_with("Error")) << answer;
    std::string screen;
    // The lambda keeps the latest description in screen, so a failure prints what was last shown.
    EXPECT_TRUE(waitFor([&] {
        screen = bridge->describeUI();
        return screen.find("Coffee Mug") != std::string::npos;
    })) << screen;

    auto shot = bridge->screenshot();
    EXPECT_TRUE(shot.text.starts_with("Screenshot captured (")) << shot.text;
    ASSERT_TRUE(shot.pngBase64);
    auto png = base64Decode(*shot.pngBase64);
    ASSERT_TRUE(png);
    EXPECT_EQ(stringFromBytes(*png).substr(0, 8), "\x89PNG\r\n\x1a\n");

    // In "com.tessik.SampleShop: 4242" the separator is found at 21, so the number is read from
    // 23.
    auto pid = std::stoi(launched.substr(launched.find(": ") + 2));
    EXPECT_EQ(bridge->stopApp({}, {}), std::string("Stopped ") + kBundleId);
    // Signal 0 delivers nothing and only tests that the process exists. An ended process that its
    // parent has not yet collected still passes that test, so state Z in its stat file counts as
    // stopped too.
    EXPECT_TRUE(waitFor([&] {
        return ::kill(pid, 0) != 0 || readFile("/proc/" + std::to_string(pid) + "/stat").find(") Z") != std::string::npos;
    }));
}

}  // namespace
}  // namespace tessik::bridges::testing
