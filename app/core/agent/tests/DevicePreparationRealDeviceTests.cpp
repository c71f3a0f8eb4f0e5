// Preparing a run on a real iPhone: the tunnel and the app, a failed launch, the connect
// mode without a bundle, and iproxy installed only with consent.

#include "DevicePreparationFixture.h"

namespace varnel::agent_testing {
namespace {

constexpr char kIphone[] = "00008030-001A2D3C0E68802E";

// Setup for the phone tests. Each one starts with a brew that records its calls and an xcrun whose
// `devicectl list` exits 1, then adds the device and tunnel tools it needs; a tool left out is
// part of the case.
class RealDevicePreparationTest : public DevicePreparationTest {
protected:
    void SetUp() override {
        tools.installStub("brew", {});
        // devicectl's own listing fails here, so the identifier the tests expect can only come
        // from the idevice_id stub that iphone() installs.
        tools.installStub("xcrun", {{{"devicectl", "list"}, true, "", "", 1}});
    }
    void iphone(const std::string& identifier) { tools.installStub("idevice_id", {{{}, false, identifier + "\n"}}); }
    // iproxy serves the tunnel for as long as it runs, so the stub stays up for 20 s instead of
    // returning at once.
    void iproxy() { tools.installStub("iproxy", {{{}, false, "", "", 0, 20s}}); }
    static TestConfig realDeviceConfig(std::optional<std::string> bundle = std::string(kTestBundle)) {
        TestConfig config;
        config.mode = TestingMode::realDevice;
        config.bundleIdentifier = std::move(bundle);
        return config;
    }
    const std::string kTail =
        "\nCRITICAL: Use mcp__TessikMCP__ tools for all interactions.\nFor tapping: use mcp__TessikMCP__tap with x,y "
        "coordinates from tessik_find_element or tessik_screen_html.\nFor swiping: use mcp__TessikMCP__swipe with "
        "start/end coordinates.\nFor typing: use mcp__TessikMCP__type_text after tapping on a text field.\nDo NOT call "
        "list_sims, launch_app_sim, boot_sim, or any simulator-only tools.\nDo NOT use mcp__xcodebuildmcp__* tools.\nDo "
        "NOT output test cases first — read the screen immediately.";
};

// The feed shortens the identifier to its first eight characters, 00008030 for kIphone, while the
// launch command carries it whole. Port 54321 is used at both ends of the tunnel. tessikAvailable
// stays false even after a good launch: the prompt asks for connectMode "usb", but the preparation
// itself has not confirmed the SDK.
TEST_F(RealDevicePreparationTest, TheIPhoneGetsATunnelAndTheApp) {
    iphone(kIphone);
    iproxy();
    auto run = prepare(realDeviceConfig());
    EXPECT_EQ(items, (std::vector<Shown>{setup("Real Device", "Setting up USB tunnel..."),
                                         setup("Real Device", "Device found: 00008030..."),
                                         setup("Real Device", "USB tunnel active (port 54321)"),
                                         setup("Real Device", "Launching com.example.shop..."),
                                         setup("Real Device", "App launched — waiting for Tessik SDK...")}));
    EXPECT_EQ(tools.calls("xcrun").back(),
              (std::vector<std::string>{"devicectl", "device", "process", "launch", "--device", kIphone, kTestBundle}));
    EXPECT_EQ(tools.calls("iproxy"), (std::vector<std::vector<std::string>>{{"54321", "54321"}}));
    EXPECT_EQ(sleeper.requested.back(), 2s);
    EXPECT_TRUE(tools.calls("brew").empty());
    EXPECT_FALSE(run.tessikAvailable);
    EXPECT_EQ(run.userPrompt,
              "PLAN\nREAL DEVICE MODE: The app is running on a physical device connected via USB.\nAll tools are "
              "pre-loaded — do NOT call ToolSearch.\nYour VERY FIRST action must be these two calls in parallel:\n1. "
              "mcp__TessikMCP__session_set_defaults with bundleId=\"com.example.shop\" and connectMode=\"usb\"\n2. "
              "mcp__TessikMCP__tessik_screen_html to see the current screen" + kTail);
}

// The stub repeats the failing listing of SetUp and adds a failing `devicectl device`, so only the
// launch differs from the test above. prepare() has to return without throwing, with the hint as
// its last item.
TEST_F(RealDevicePreparationTest, AFailedLaunchIsReportedAndTheRunGoesOn) {
    iphone(kIphone);
    iproxy();
    tools.installStub("xcrun", {{{"devicectl", "list"}, true, "", "", 1}, {{"devicectl", "device"}, true, "", "", 1}});
    prepare(realDeviceConfig());
    EXPECT_EQ(items.back(), setup("Real Device", "Could not auto-launch. Ensure the app is running on the device."));
}

// A short identifier is shown whole; without iproxy the run goes on without a tunnel; without
// a bundle nothing is launched.
TEST_F(RealDevicePreparationTest, WithoutABundleOnlyTheConnectModeIsAsked) {
    // Six characters are fewer than the eight shown of a longer identifier, so nothing is cut off;
    // the dots follow all the same.
    iphone("ABC123");
    auto run = prepare(realDeviceConfig(std::nullopt));
    EXPECT_EQ(items.at(2), error("Real Device", "iproxy not installed: declined. Run: brew install libimobiledevice"));
    EXPECT_EQ(items.at(3), setup("Real Device", "Device found: ABC123..."));
    EXPECT_EQ(items.at(4), setup("Real Device", "USB tunnel failed — trying direct connection"));
    EXPECT_EQ(tools.calls("xcrun").size(), 1u);  // only the device listing
    EXPECT_EQ(run.userPrompt,
              "PLAN\nREAL DEVICE MODE: The app is running on a physical device connected via USB.\nAll tools are "
              "pre-loaded — do NOT call ToolSearch.\nYour VERY FIRST action must be:\n1. "
              "mcp__TessikMCP__session_set_defaults with connectMode=\"usb\"\nThen: mcp__TessikMCP__tessik_screen_html to "
              "see the current screen." + kTail);
}

// Nothing is installed during a run without a yes; a refusal is the failure item.
TEST_F(RealDevicePreparationTest, IproxyIsInstalledOnlyWithConsent) {
    // Neither idevice_id nor iproxy is stubbed yet. The refused install comes first and doesn't
    // end the run; the missing device does, so the list below closes with two errors. The catch is
    // there to look at the kind, which EXPECT_THROW would not show.
    try {
        prepare(realDeviceConfig());
        ADD_FAILURE() << "no error";
    } catch (const AgentError& e) {
        EXPECT_EQ(e.kind(), AgentError::Kind::noUSBDevice);
    }
    EXPECT_EQ(items, (std::vector<Shown>{setup("Real Device", "Setting up USB tunnel..."),
                                         setup("Real Device", "Installing iproxy (one-time)..."),
                                         error("Real Device", "iproxy not installed: declined. Run: brew install libimobiledevice"),
                                         error("Real Device", "No USB device detected — connect your iPhone and try again")}));
    EXPECT_EQ(asked, std::vector<std::string>{"Install iproxy"});
    EXPECT_TRUE(tools.calls("brew").empty());

    items.clear();
    consentGiven = true;
    // This brew leaves a script at .local/bin/iproxy that sleeps 20 s, like the iproxy() stub.
    // With the yes given, item 2 is already the found device: no error stands between it and the
    // install message.
    tools.installStub("brew", {{{"install", "libimobiledevice"}, false, "", "", 0, 0ms, {{".local/bin/iproxy", "#!/bin/sh\nsleep 20\n"}}}});
    iphone(kIphone);
    prepare(realDeviceConfig());
    EXPECT_EQ(tools.calls("brew"), (std::vector<std::vector<std::string>>{{"install", "libimobiledevice"}}));
    EXPECT_EQ(items.at(2), setup("Real Device", "Device found: 00008030..."));
}

}  // namespace
}  // namespace varnel::agent_testing
