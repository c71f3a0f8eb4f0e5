#include "core/devices/AppleDevices.h"

#include "varnel/testing/ToolHome.h"
#include "varnel/testing/RecordingSeams.h"

#include "testing/ProcessWatch.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <thread>

namespace varnel {
namespace {

using namespace Devices;
using nlohmann::json;
using testing::ScopedEnvironment;
using testing::ToolHome;

std::string listing(const json& devices) { return json {{"devices", devices}}.dump(); }

json device(const std::string& name, const std::string& udid, bool booted = true, bool available = true) {
    return {{"name", name}, {"udid", udid}, {"state", booted ? "Booted" : "Shutdown"}, {"isAvailable", available}};
}

constexpr char kIOS17[] = "com.apple.CoreSimulator.SimRuntime.iOS-17-5";

std::vector<std::string> names(const std::vector<BootedSimulator>& simulators) {
    std::vector<std::string> result;
    for (const auto& s : simulators) result.push_back(s.name);
    return result;
}

TEST(AppleDevicesParsing, BootedSimulatorsAreIOSOnlyAndSortedByCodePoint) {
    auto parsed = parseBootedSimulators(listing({
        {kIOS17, {device("iPad Air", "A"), device("iPhone 15", "B"), device("alpha", "C"), device("Zeta", "D"),
                  device("Off", "E", false), {{"state", "Booted"}, {"udid", "F"}}, {{"state", "Booted"}, {"name", 5}}}},
        {"com.apple.CoreSimulator.SimRuntime.watchOS-10-0", {device("Watch", "W")}},
    }));
    ASSERT_TRUE(parsed);
    // Code points: capitals first, and "iPad" before "iPhone" ('a' < 'h'; both have a capital P).
    EXPECT_EQ(names(*parsed), (std::vector<std::string> {"Zeta", "alpha", "iPad Air", "iPhone 15"}));
    EXPECT_EQ(parsed->front().runtime, "iOS.17.5");
}

TEST(AppleDevicesParsing, AFailedListingIsToldApartFromAnEmptyOne) {
    struct Case {
        const char* name;
        std::string text;
        bool listed;
    };
    const Case cases[] = {
        {"nothing booted", listing(json::object()), true},
        {"empty output", "", false},
        {"not JSON", "Booted devices: none", false},
        {"no devices key", "{}", false},
        {"devices of a runtime not an array", listing({{kIOS17, 5}}), false},
        {"nesting beyond the limit", std::string(600, '[') + std::string(600, ']'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parseBootedSimulators(c.text);
        EXPECT_EQ(parsed.has_value(), c.listed);
        if (parsed) {
            EXPECT_TRUE(parsed->empty());
        }
    }
}

TEST(AppleDevicesParsing, RuntimeNamesAndVersions) {
    EXPECT_EQ(shortRuntimeName(kIOS17), "iOS.17.5");
    EXPECT_EQ(runtimeVersion(kIOS17), (std::vector<int> {17, 5}));
    EXPECT_EQ(runtimeVersion("com.apple.CoreSimulator.SimRuntime.iOS-9-3"), (std::vector<int> {9, 3}));
    EXPECT_TRUE(runtimeVersion("com.apple.CoreSimulator.SimRuntime.tvOS-17-0").empty());
}

// Text order would put iOS-9-3 first; the newest runtime is the one wanted.
TEST(AppleDevicesParsing, BootPicksTheNewestRuntimeByNumber) {
    auto chosen = parseFirstAvailableSimulator(listing({
        {"com.apple.CoreSimulator.SimRuntime.iOS-9-3", {device("Old", "93", false)}},
        {"com.apple.CoreSimulator.SimRuntime.iOS-18-2",
         {device("Unavailable", "X", false, false), device("New", "182", false)}},
        {kIOS17, {device("Mid", "175", false)}},
        {"com.apple.CoreSimulator.SimRuntime.watchOS-11-0", {device("Watch", "W", false)}},
    }));
    EXPECT_EQ(chosen, "182");
    // A first available device without a UDID moves the walk to the next runtime.
    auto next = parseFirstAvailableSimulator(listing({
        {"com.apple.CoreSimulator.SimRuntime.iOS-18-2", {{{"isAvailable", true}}, device("Later", "L", false)}},
        {kIOS17, {device("Mid", "175", false)}},
    }));
    EXPECT_EQ(next, "175");
}

// Listings go through the one bounded JSON reader: millions of tiny values (hostile output
// of a stand-in tool) are a failed listing, refused before any tree is built, and a very wide
// one is read whole in linear time; runtimes come by identifier whatever the text's order.
TEST(AppleDevicesParsing, LargeListingsAreBoundedAndRuntimesComeByIdentifier) {
    std::string tiny = R"({"devices":{")" + std::string(kIOS17) + R"(":[)";
    for (int i = 0; i < 5'000'000; ++i) tiny += "{},";
    tiny += "{}]}}";
    EXPECT_FALSE(parseBootedSimulators(tiny));
    EXPECT_FALSE(parseFirstBootedUdid(tiny));

    json devices = json::object();
    for (int i = 0; i < 300'000; ++i) devices["com.apple.CoreSimulator.SimRuntime.tvOS-" + std::to_string(i)] = json::array();
    devices[kIOS17] = {device("Seventeen", "17")};
    std::string wide = listing(devices);
    // The newer runtime written first: still second by identifier.
    wide.insert(wide.find('{', 1) + 1,
                "\"com.apple.CoreSimulator.SimRuntime.iOS-18-2\":[" + device("Eighteen", "18").dump() + "],");
    auto booted = parseBootedSimulatorsInListOrder(wide);
    ASSERT_TRUE(booted);
    EXPECT_EQ(names(*booted), (std::vector<std::string> {"Seventeen", "Eighteen"}));
    EXPECT_EQ(parseFirstBootedUdid(wide), "17");
}

json app(const char* type, std::optional<std::string> display, std::optional<std::string> name) {
    json info {{"ApplicationType", type}};
    if (display) info["CFBundleDisplayName"] = *display;
    if (name) info["CFBundleName"] = *name;
    return info;
}

TEST(AppleDevicesParsing, InstalledAppsInALargeListing) {
    json apps = json::object();
    for (int i = 0; i < 800; ++i)
        apps["com.apple.system" + std::to_string(i)] = app(i % 2 ? "User" : "System", "Apple " + std::to_string(i), {});
    apps["com.example.gamma"] = app("User", "gamma", {});
    apps["com.example.beta"] = app("User", std::nullopt, "Beta");
    apps["com.example.alpha"] = app("User", "alpha", "Ignored");
    apps["com.example.bare"] = app("User", std::nullopt, std::nullopt);
    apps["com.example.system"] = app("System", "Hidden", {});
    apps["com.example.untyped"] = json {{"CFBundleDisplayName", "Untyped"}};
    std::string text = apps.dump();
    ASSERT_GT(text.size(), 50'000u);
    auto parsed = parseInstalledApps(text);
    ASSERT_TRUE(parsed);
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& a : *parsed) shown.emplace_back(a.bundleId, a.displayName);
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>> {{"com.example.alpha", "alpha"},
                                                                      {"com.example.beta", "Beta"},
                                                                      {"com.example.bare", "com.example.bare"},
                                                                      {"com.example.gamma", "gamma"}}));
    EXPECT_FALSE(parseInstalledApps(R"({"com.example.a": 5})"));
    EXPECT_FALSE(parseInstalledApps("[]"));
}

TEST(AppleDevicesParsing, OnlyAWiredConnectedDeviceQualifies) {
    auto listed = [](json devices) { return json {{"result", {{"devices", devices}}}}.dump(); };
    json wifi {{"identifier", "W"}, {"connectionProperties", {{"transportType", "localNetwork"}, {"tunnelState", "connected"}}}};
    json noTunnel {{"identifier", "N"}, {"connectionProperties", {{"transportType", "wired"}, {"tunnelState", "disconnected"}}}};
    json cabled {{"identifier", "C"}, {"connectionProperties", {{"transportType", "wired"}, {"tunnelState", "connected"}}},
                 {"deviceProperties", {{"name", "Ana's iPhone"}}}};
    json unnamed {{"identifier", "U"}, {"connectionProperties", {{"transportType", "wired"}, {"tunnelState", "connected"}}}};
    auto found = parseDevicectlDevices(listed({wifi, noTunnel, cabled}));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->identifier, "C");
    EXPECT_EQ(found->name, "Ana's iPhone");
    // One element in braces would be a copy of it, not a list, with some compilers.
    EXPECT_EQ(parseDevicectlDevices(listed(json::array({unnamed})))->name, "iPhone");
    EXPECT_FALSE(parseDevicectlDevices(listed({wifi, noTunnel})));
    EXPECT_FALSE(parseDevicectlDevices(listed(json::array())));
}

class AppleDevicesTest : public ::testing::Test {
protected:
    // A script in ~/.local/bin (the curated PATH offers sh, cat and sleep).
    void script(const std::string& name, const std::string& body) {
        auto path = tools.localBin() / name;
        std::filesystem::create_directories(tools.localBin());
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    ToolHome tools;
    ScopedEnvironment environment {tools.environment()};
    RecordingSleeper sleeper;
};

TEST_F(AppleDevicesTest, DevicectlFirstThenIdeviceId) {
    // devicectl writes its answer to the file named after --json-output.
    script("xcrun", "[ \"$1\" = devicectl ] && cat \"$HOME/devicectl.json\" > \"$5\"");
    std::ofstream(tools.home() / "devicectl.json")
        << R"({"result":{"devices":[{"identifier":"00008030-001A2D3C0E68802E","connectionProperties":)"
        << R"({"transportType":"wired","tunnelState":"connected"},"deviceProperties":{"name":"Cabled"}}]}})";
    script("idevice_id", "echo FROM-IDEVICE-ID; echo SECOND");
    auto device = connectedUSBDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->name, "Cabled");

    std::filesystem::remove(tools.home() / "devicectl.json");
    device = connectedUSBDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->identifier, "FROM-IDEVICE-ID");
    EXPECT_EQ(device->name, "iPhone");
    // The scratch folders are gone.
    for (const auto& entry : std::filesystem::directory_iterator(tools.home() / "tmp"))
        EXPECT_FALSE(entry.path().filename().string().starts_with("varnel-devices-")) << entry.path();

    script("idevice_id", "echo '  '");
    EXPECT_FALSE(connectedUSBDevice());
}

TEST_F(AppleDevicesTest, ASecondTunnelEndsTheFirst) {
    EXPECT_FALSE(startUSBTunnel(kUSBTunnelPort, kUSBTunnelPort, sleeper));
    EXPECT_FALSE(isIproxyInstalled());
    script("iproxy", "sleep 30; :");
    ASSERT_TRUE(isIproxyInstalled());
    auto first = startUSBTunnel(kUSBTunnelPort, kUSBTunnelPort, sleeper);
    ASSERT_TRUE(first);
    int firstPid = first->pid();
    auto second = startUSBTunnel(kUSBTunnelPort, kUSBTunnelPort, sleeper);
    ASSERT_TRUE(second);
    EXPECT_TRUE(first->wait(std::chrono::seconds(3)));
    EXPECT_TRUE(tessik::testing::processEnds(firstPid));
    EXPECT_TRUE(second->isRunning());
    second->terminate();
}

TEST_F(AppleDevicesTest, ATunnelThatEndsAtOnceGivesNothing) {
    script("iproxy", "exit 1");
    // Waits longer than asked: the tunnel must have had the time to end, which a loaded
    // machine can take past the half second the check allows (a fifth of it failed 30 of
    // 48 runs at once).
    struct WaitingSleeper final : Sleeper {
        void sleep(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d * 4); }
    } waiting;
    EXPECT_FALSE(startUSBTunnel(kUSBTunnelPort, kUSBTunnelPort, waiting));
}

TEST_F(AppleDevicesTest, AlreadyBootedCountsAndOtherFailedBootsDoNot) {
    const std::string udid = "0A1B2C3D-0000-4000-8000-00000000AB01";
    std::ofstream(tools.home() / "available") << listing({{kIOS17, {device("iPhone 15", udid, false)}}});
    script("xcrun", "case \"$*\" in\n"
                    "  'simctl list devices available -j') cat \"$HOME/available\";;\n"
                    "  'simctl list devices booted -j') cat \"$HOME/booted\";;\n"
                    "  *) echo 'Unable to boot device in current state: Booted'; exit 149;;\n"
                    "esac");
    std::ofstream(tools.home() / "booted") << listing({{kIOS17, {device("iPhone 15", udid)}}});
    EXPECT_EQ(bootFirstAvailableSimulator(), udid);
    std::ofstream(tools.home() / "booted") << listing(json::object());
    EXPECT_FALSE(bootFirstAvailableSimulator());
}

// Identifiers reach a command line only when valid, and then quoted.
TEST_F(AppleDevicesTest, AHostileUdidNeverRunsAnything) {
    script("xcrun", "echo '{}'");
    script("plutil", "cat");
    EXPECT_FALSE(listInstalledApps("x;touch $HOME/pwned"));
    EXPECT_FALSE(listInstalledApps("00000000-0000-0000-0000-000000000000' ; touch \"$HOME/pwned\" ; '"));
    EXPECT_FALSE(std::filesystem::exists(tools.home() / "pwned"));
}

TEST_F(AppleDevicesTest, ListingsThatFailAreNotEmptyLists) {
    EXPECT_FALSE(listBootedSimulators());
    EXPECT_FALSE(listInstalledApps());
    EXPECT_FALSE(bootFirstAvailableSimulator());
    script("xcrun", "echo '{\"devices\":{}}'");
    ASSERT_TRUE(listBootedSimulators());
    EXPECT_TRUE(listBootedSimulators()->empty());
    ASSERT_TRUE(listInstalledApps());
    EXPECT_TRUE(listInstalledApps()->empty());
}

// Deliberately without a shell: the device poll lists the booted simulators every 5 s, and a
// shell a time cost more than the listing (zsh sets SHLVL; xcrun started directly sees none).
TEST_F(AppleDevicesTest, TheBootedListingRunsXcrunWithoutAShell) {
    testing::ScopedEnvironment noShellLevel({{"SHLVL", std::nullopt}});
    script("xcrun", "echo \"${SHLVL:-none}\" > \"$HOME/level\"; echo '{\"devices\":{}}'");
    ASSERT_TRUE(listBootedSimulators());
    std::ifstream level(tools.home() / "level");
    std::string line;
    std::getline(level, line);
    EXPECT_EQ(line, "none");
}

}  // namespace
}  // namespace varnel
