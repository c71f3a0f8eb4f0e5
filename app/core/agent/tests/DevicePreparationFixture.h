/*
 * Gives device preparation tests a home with stub tools and one place to set what the preparation
 * asks of its surroundings. A test sets the fixture's fields and installs stubs, then calls
 * prepare, which builds the options, runs the preparation and collects its feed items in items.
 * The callbacks in those options read the fields when they are called and record what they were
 * asked. Fields and items last for the whole test, so one that prepares twice has to clear items
 * itself.
 */
#pragma once

// The device preparation against stub tools in a test home: booted listings and launches of
// the simulator tools, the feed items it gives, and the consent, cancel and Android checks as
// the test sets them.

#include "core/agent/DevicePreparation.h"

#include "DeviceTestHome.h"
#include "varnel/testing/RecordingSeams.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace varnel::agent_testing {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::kTestBundle;
using testing::kTestIOSRuntime;
using testing::kTestSecondUdid;
using testing::kTestSerial;
using testing::kTestUdid;
using testing::StubRule;
using namespace std::chrono_literals;

inline json simulator(const std::string& name, const std::string& udid) {
    return {{"name", name}, {"udid", udid}, {"state", "Booted"}, {"isAvailable", true}};
}

// Converting the vector explicitly gives a JSON array even for no devices, so the runtime key is
// present in an empty listing too.
inline std::string bootedListing(const std::vector<json>& devices) {
    return json{{"devices", {{kTestIOSRuntime, json(devices)}}}}.dump();
}

// The first row is a service that is not running, with a dash for its process id, so a reader of
// the listing has to cope with rows that are not apps.
inline std::string launchctlListing(const std::vector<std::string>& labels) {
    std::string text = "PID\tStatus\tLabel\n-\t0\tcom.apple.backboardd\n";
    for (const auto& label : labels) text += "4242\t0\tUIKitApplication:" + label + "[1a2b][rb-legacy]\n";
    return text;
}

// An absent detail is stored as empty text, so comparisons cannot tell the two apart.
struct Shown {
    FeedItemType type;
    std::string title;
    std::string detail;
    bool operator==(const Shown&) const = default;
};

// Lets a failed comparison print readable items.
inline std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << static_cast<int>(shown.type) << " " << shown.title << " / " << shown.detail;
}

inline Shown setup(std::string title, std::string detail) { return {FeedItemType::setup, std::move(title), std::move(detail)}; }
inline Shown error(std::string title, std::string detail) { return {FeedItemType::error, std::move(title), std::move(detail)}; }

class DevicePreparationTest : public ::testing::Test, protected testing::DeviceTestHome {
protected:

    // xcrun answering the booted listing, `launchctl list` and the launch (which, when
    // `probeLoads`, leaves the readiness marker behind as the probe would).
    void simulatorStub(const std::string& booted, const std::string& launchctl, int launchExit = 0,
                       bool probeLoads = true, const std::string& launchOutput = std::string(kTestBundle) + ": 4242\n") {
        StubRule launch{{"simctl", "launch"}, true, launchOutput, "", launchExit};
        // The marker appears only when the launch stub runs, so a test can have a launch that
        // succeeds while the probe never reports ready.
        if (probeLoads) launch.createsExecutables = {{"tmp/tessprobe_ready", ""}};
        tools.installStub("xcrun", {{{"simctl", "list", "devices", "booted", "-j"}, false, booted},
                                    {{"simctl", "spawn"}, true, launchctl},
                                    launch});
        tools.recordVariables("xcrun", {"SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"});
    }
    void probeLibrary() {
        fs::create_directories(tools.home() / ".varnel" / "bin");
        std::ofstream(tools.home() / ".varnel" / "bin" / "TessikProbe.dylib") << "probe bytes";
    }

    // The callbacks hold this fixture, so the options must not be used after it is gone.
    DevicePreparationOptions options() {
        DevicePreparationOptions options;
        options.sleeper = &sleeper;
        options.navPathsDir = tools.home() / "nav-paths";
        // Cancels by progress instead of time: with 2, the answer turns true once the second item
        // is in the list; unset, it stays false.
        options.cancelled = [this] { return cancelAfterItems && items.size() >= *cancelAfterItems; };
        options.consent = [this](const Devices::ConsentRequest& request) {
            asked.push_back(request.title);
            return consentGiven;
        };
        options.checkAndroid = [this](const std::string& serial) {
            checkedSerials.push_back(serial);
            return health;
        };
        options.androidCLIPath = [this] { return androidCLI; };
        return options;
    }

    PreparedRun prepare(const TestConfig& config) {
        PreparedRun run;
        // A short known text, so tests can see exactly what was appended after it.
        run.userPrompt = "PLAN";
        ModeDevicePreparation(options()).prepare(config, run, [this](FeedItem item) {
            items.push_back({item.type(), item.title(), item.detail().value_or("")});
        });
        return run;
    }

    static TestConfig simulatorConfig(std::optional<std::string> bundle = std::string(kTestBundle)) {
        TestConfig config;
        config.mode = TestingMode::simulatorOnly;
        config.bundleIdentifier = std::move(bundle);
        return config;
    }

    // The same path that the launch stub creates relative to the home; the two have to change
    // together.
    fs::path marker() const { return tools.home() / "tmp" / "tessprobe_ready"; }
    RecordingSleeper sleeper;
    std::vector<Shown> items;
    std::optional<std::size_t> cancelAfterItems;
    bool consentGiven = false;
    std::vector<std::string> asked;
    AndroidCaptureHealth health;
    std::vector<std::string> checkedSerials;
    std::optional<std::string> androidCLI;
};

}  // namespace varnel::agent_testing
