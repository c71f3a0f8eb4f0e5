// Identifiers from outside (bundle, device, package) never reach a shell, in any mode.

#include "DevicePreparationFixture.h"

namespace varnel::agent_testing {
namespace {

TEST_F(DevicePreparationTest, HostileIdentifiersRunNothing) {
    const std::vector<std::string> hostile = {"x; touch $HOME/pwned", "x' ; touch \"$HOME/pwned\" ; '",
                                              "$(touch $HOME/pwned)", "com.shop app", "com.\"shop\"", "a)b("};
    for (const auto& value : hostile) {
        SCOPED_TRACE(value);
        items.clear();
        // A hostile bundle (also from a shortcut) is refused; the simulator is still named.
        simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid)}), launchctlListing({}));
        prepare(simulatorConfig(value));
        auto shortcut = simulatorConfig(std::nullopt);
        shortcut.appShortcuts = {{"Shop", value}};
        prepare(shortcut);
        // A UDID the listing reports that is no UDID.
        simulatorStub(bootedListing({simulator("iPhone 15", value)}), launchctlListing({}));
        auto run = prepare(simulatorConfig());
        EXPECT_EQ(run.userPrompt, "PLAN");
        // Android: the package and the preferred serial.
        TestConfig android;
        android.mode = TestingMode::android;
        android.bundleIdentifier = value;
        EXPECT_THROW(prepare(android), AgentError);
        // The real device: the bundle, and a device identifier that is no UDID.
        tools.installStub("idevice_id", {{{}, false, "00008030-001A2D3C0E68802E\n"}});
        TestConfig real;
        real.mode = TestingMode::realDevice;
        real.bundleIdentifier = value;
        prepare(real);
        tools.installStub("idevice_id", {{{}, false, value + "\n"}});
        real.bundleIdentifier = kTestBundle;
        prepare(real);

        for (const auto& call : tools.calls("xcrun")) {
            EXPECT_TRUE(call.at(0) == "devicectl" ? call.at(1) == "list" : call.at(1) != "launch" && call.at(1) != "spawn")
                << call.at(1);
        }
        std::size_t refused = std::count_if(items.begin(), items.end(), [](const Shown& s) {
            return s.type == FeedItemType::error && s.title == "Invalid identifier";
        });
        EXPECT_EQ(refused, 6u);
        EXPECT_FALSE(fs::exists(tools.home() / "pwned"));
    }
    // The serial never reached adb, nor did the package.
    tools.installStub("adb", {}, tools.home() / "Library/Android/sdk/platform-tools");
    TestConfig android;
    android.mode = TestingMode::android;
    android.bundleIdentifier = kTestBundle;
    android.androidEmulatorSerial = "emulator-5554; touch $HOME/pwned";
    prepare(android);
    for (const auto& call : tools.calls("adb")) {
        for (const auto& argument : call) EXPECT_EQ(argument.find("pwned"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(tools.home() / "pwned"));
}

}  // namespace
}  // namespace varnel::agent_testing
