/*
 * Runs ModeDevicePreparation against stubbed command-line tools and checks what comes out: the
 * feed items, the commands with their arguments, and the text added to the prompt. A test installs
 * the stubs it needs, sets the fixture's fields and then calls prepare(), which starts from the
 * prompt `PLAN` and collects the items in the fixture. Items and recorded calls pile up when a
 * test runs several preparations, so such tests clear the items or count calls from an earlier
 * position. Derived fixtures add the setup for Android and for a phone.
 */
#include "core/agent/AppLaunch.h"
#include "core/agent/DevicePreparation.h"
#include "core/devices/TessikDiagnostics.h"
#include "core/library/NavPathStore.h"

#include "DeviceTestHome.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <thread>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::kTestBundle;
using testing::kTestIOSRuntime;
using testing::kTestSecondUdid;
using testing::kTestSerial;
using testing::kTestUdid;
using testing::StubRule;
using namespace std::chrono_literals;

constexpr char kIphone[] = "00008030-001A2D3C0E68802E";

// One entry of the booted listing. The UDID is taken as it comes, so a test can pass a text that
// is no UDID; dump() later escapes the quotes in it.
json simulator(const std::string& name, const std::string& udid) {
    return {{"name", name}, {"udid", udid}, {"state", "Booted"}, {"isAvailable", true}};
}

// Gives an object `devices` that maps the runtime to an array of entries. nlohmann reads a braced
// pair whose first part is a string as a key and its value, while json(devices) in round brackets
// turns the vector into an array, `[]` when it is empty.
std::string bootedListing(const std::vector<json>& devices) {
    return json{{"devices", {{kTestIOSRuntime, json(devices)}}}}.dump();
}

// Text of `launchctl list`: a header, a system service without a PID, then a line for each label.
// For com.example.shop the last column is `UIKitApplication:com.example.shop[1a2b][rb-legacy]`, so
// the bundle has to be found between the colon and the first bracket.
std::string launchctlListing(const std::vector<std::string>& labels) {
    std::string text = "PID\tStatus\tLabel\n-\t0\tcom.apple.backboardd\n";
    for (const auto& label : labels) text += "4242\t0\tUIKitApplication:" + label + "[1a2b][rb-legacy]\n";
    return text;
}

// What the tests compare of a feed item. An item without a detail and one with an empty detail
// look the same here, since the collector puts an empty text for a missing one. Equality by member
// lets whole lists be compared in order, which also catches extra and missing items.
struct Shown {
    FeedItemType type;
    std::string title;
    std::string detail;
    bool operator==(const Shown&) const = default;
};

// GoogleTest prints mismatched values with this operator; without it a failed comparison of items
// would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << static_cast<int>(shown.type) << " " << shown.title << " / " << shown.detail;
}

Shown setup(std::string title, std::string detail) { return {FeedItemType::setup, std::move(title), std::move(detail)}; }
Shown error(std::string title, std::string detail) { return {FeedItemType::error, std::move(title), std::move(detail)}; }

// The simulator's fixed instructions after the bundle identifier, as the agent reads them.
const std::string kSimulatorRules =
    ". All tools are pre-loaded — do NOT call ToolSearch or Skill.\n\nCRITICAL: You MUST use TessikMCP tools (prefix: "
    "mcp__TessikMCP__), NOT XcodeBuildMCP.\nYour VERY FIRST action must be these two calls in parallel:\n1. "
    "mcp__TessikMCP__session_set_defaults (simulatorId and bundleId above)\n2. mcp__TessikMCP__tessik_screen_html (to "
    "see current screen layout)\n\nIf tessik_screen_html returns \"Tessik not connected\", fall back to "
    "mcp__TessikMCP__snapshot_ui.\nFor taps use mcp__TessikMCP__tap, for screenshots use "
    "mcp__TessikMCP__screenshot.\nDo NOT use mcp__xcodebuildmcp__* tools — use mcp__TessikMCP__* exclusively.\nDo NOT "
    "output test cases first — read the screen immediately.\nDo NOT call list_sims, session_show_defaults, "
    "launch_app_sim, or ToolSearch.";
// The same without the probe: no tessik_* tool is named, as none can read the app.
const std::string kSimulatorRulesPlain =
    ". All tools are pre-loaded — do NOT call ToolSearch or Skill.\n\nCRITICAL: You MUST use TessikMCP tools (prefix: "
    "mcp__TessikMCP__), NOT XcodeBuildMCP.\nYour VERY FIRST action must be these two calls in parallel:\n1. "
    "mcp__TessikMCP__session_set_defaults (simulatorId and bundleId above)\n2. mcp__TessikMCP__snapshot_ui (to see the "
    "elements of the current screen)\n\nThe Tessik probe is not in the app, so the tessik_* tools cannot read it: read "
    "the screen with snapshot_ui or a screenshot.\nFor taps use mcp__TessikMCP__tap, for screenshots use "
    "mcp__TessikMCP__screenshot.\nDo NOT use mcp__xcodebuildmcp__* tools — use mcp__TessikMCP__* exclusively.\nDo NOT "
    "output test cases first — read the screen immediately.\nDo NOT call list_sims, session_show_defaults, "
    "launch_app_sim, or ToolSearch.";

// Holds the inputs a preparation asks for through callbacks, and what it hands back. The callbacks
// read the fields when they are called, so a test may change consentGiven, health or
// cancelAfterItems between runs. DeviceTestHome supplies the stubbed tools and their home
// directory.
class DevicePreparationTest : public ::testing::Test, protected testing::DeviceTestHome {
protected:

    // xcrun answering the booted listing, `launchctl list` and the launch (which, when
    // `probeLoads`, leaves the readiness marker behind as the probe would).
    void simulatorStub(const std::string& booted, const std::string& launchctl, int launchExit = 0,
                       bool probeLoads = true, const std::string& launchOutput = std::string(kTestBundle) + ": 4242\n") {
        // The true after the arguments lets more of them follow: the launch adds the UDID and the
        // bundle. The booted listing has false and is spelled out to its last argument.
        StubRule launch{{"simctl", "launch"}, true, launchOutput, "", launchExit};
        // Relative to the tools' home; it has to name the same file as marker().
        if (probeLoads) launch.createsExecutables = {{"tmp/tessprobe_ready", ""}};
        tools.installStub("xcrun", {{{"simctl", "list", "devices", "booted", "-j"}, false, booted},
                                    {{"simctl", "spawn"}, true, launchctl},
                                    launch});
        // Kept per call, so entry 2 of variables("xcrun") belongs to the same call as entry 2 of
        // calls("xcrun").
        tools.recordVariables("xcrun", {"SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"});
    }
    // The bytes are no real library. That is enough, because codesign and xcrun are stubs in the
    // test that uses it and nothing loads the file.
    void probeLibrary() {
        fs::create_directories(tools.home() / ".varnel" / "bin");
        std::ofstream(tools.home() / ".varnel" / "bin" / "TessikProbe.dylib") << "probe bytes";
    }

    // The sleeper pointer and the lambdas refer back to this fixture, so a preparation built from
    // these options must not outlive it; prepare() uses a temporary.
    DevicePreparationOptions options() {
        DevicePreparationOptions options;
        options.sleeper = &sleeper;
        options.navPathsDir = tools.home() / "nav-paths";
        // The optional is tested for being set, not for its number. Unset means no stop, 0 means
        // stopped from the first look, since size() >= 0 holds, and 2 means stopped once two items
        // are out.
        options.cancelled = [this] { return cancelAfterItems && items.size() >= *cancelAfterItems; };
        options.consent = [this](const SetupService::ConsentRequest& request) {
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

    // If the preparation throws, run is lost, but the items collected so far stay in the fixture,
    // so tests of a failure can still read the feed. `PLAN` stands for the prompt built
    // beforehand; a preparation that adds nothing must give it back unchanged.
    PreparedRun prepare(const TestConfig& config) {
        PreparedRun run;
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

// ---- simulator ----

// A running app claims the probe tools only when its probe's marker stands (every launch
// with the probe removes it first); without it the feed says the run is UI only, never
// "App ready". The spec'd flow kept the flag of a TessikMCP found on disk instead.
TEST_F(DevicePreparationTest, AnAppAlreadyRunningIsNotRelaunchedAndCountsItsProbeOnlyWhenLoaded) {
    struct Case {
        const char* name;
        bool marker;
        Shown said;
        const std::string& rules;
    };
    // The app is listed as running in both rows. They differ in the marker, which settles three
    // things at once: the second feed item, tessikAvailable and the rule text at the end of the
    // prompt.
    const Case kCases[] = {
        {"probe loaded", true, setup("Pre-warming", "App ready"), kSimulatorRules},
        {"launched without the probe", false,
         setup("⚠️ UI testing only — Tessik probe didn't load",
               "The app is running without the Tessik probe.\nTests will still run — assertions on network/logs "
               "unavailable."),
         kSimulatorRulesPlain},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        items.clear();
        // calls() returns what was recorded over the whole test. The first round starts at 0 and
        // makes two calls, so the second compares from index 2 on.
        auto before = tools.calls("xcrun").size();
        simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid)}), launchctlListing({kTestBundle}));
        std::error_code ignored;
        fs::remove(marker(), ignored);
        if (c.marker) std::ofstream(marker()) << "";
        auto run = prepare(simulatorConfig());
        EXPECT_EQ(items, (std::vector<Shown>{setup("Pre-warming", "Simulator: iPhone 15"), c.said}));
        auto calls = tools.calls("xcrun");
        EXPECT_EQ(std::vector(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
                  (std::vector<std::vector<std::string>>{{"simctl", "list", "devices", "booted", "-j"},
                                                         {"simctl", "spawn", kTestUdid, "launchctl", "list"}}));
        // Without a launch the marker stays as the test set it, present or absent.
        EXPECT_EQ(fs::exists(marker()), c.marker);
        EXPECT_EQ(run.tessikAvailable, c.marker);
        EXPECT_EQ(run.userPrompt, std::string("PLAN\n\nPRE-CONFIGURED: Simulator iPhone 15 (") + kTestUdid +
                                      ") is booted. The app is ALREADY RUNNING — do NOT call launch_app_sim. Call "
                                      "session_set_defaults with simulatorId=\"" + kTestUdid + "\" and bundleId=\"" +
                                      kTestBundle + "\"" + c.rules);
    }
    // Bytes, not characters: a long dash takes three in UTF-8. Change the text and this number
    // goes with it.
    EXPECT_EQ(kSimulatorRules.size(), 750u);
}

TEST_F(DevicePreparationTest, ALaunchWithTheProbeThatLoadsConfirmsIt) {
    simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid)}), launchctlListing({}));
    probeLibrary();
    tools.installStub("codesign", {}, tools.curatedBin());
    std::ofstream(marker()) << "left from an earlier launch";
    auto run = prepare(simulatorConfig());
    EXPECT_EQ(items, (std::vector<Shown>{setup("Pre-warming", "Simulator: iPhone 15"),
                                         setup("Pre-warming", "Launching app..."),
                                         setup("✅ Tessik SDK active", "iOS probe injected — network logs, events, mocks ready")}));
    auto calls = tools.calls("xcrun");
    // Ends the test if a call is missing, since the lines below index the third one.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], (std::vector<std::string>{"simctl", "launch", kTestUdid, kTestBundle}));
    // The SIMCTL_CHILD_ prefix makes simctl pass the variable on to the launched app. The inserted
    // library is the staged one, and codesign is given the very same path, so what the app would
    // load is what was signed.
    EXPECT_EQ(tools.variables("xcrun")[2].at("SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"), staged().string());
    EXPECT_EQ(tools.calls("codesign"), (std::vector<std::vector<std::string>>{{"--force", "--sign", "-", staged().string()}}));
    EXPECT_TRUE(run.tessikAvailable);
    EXPECT_TRUE(sleeper.requested.empty());  // the marker was there at the first look
    EXPECT_NE(run.userPrompt.find(") is booted. The app is ALREADY RUNNING"), std::string::npos);
}

// Two conditions hold at once: no library is placed, so nothing is inserted, and the launch leaves
// no marker. After twenty looks the run gives up on the probe but not on the app, whose launch
// ended with exit status 0.
TEST_F(DevicePreparationTest, WithoutAProbeOrItsMarkerTheRunIsUiOnly) {
    simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid)}), launchctlListing({}), 0, false);
    auto run = prepare(simulatorConfig());
    EXPECT_EQ(items.back(),
              setup("⚠️ UI testing only — Tessik probe didn't load",
                    "App may have rejected DYLD_INSERT_LIBRARIES or probe is missing.\nTests will still run — "
                    "assertions on network/logs unavailable."));
    // Twenty looks, 0.2 s apart: about four seconds.
    EXPECT_EQ(sleeper.requested, std::vector<std::chrono::milliseconds>(20, 200ms));
    EXPECT_FALSE(tools.variables("xcrun")[2].at("SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"));
    EXPECT_FALSE(run.tessikAvailable);
    EXPECT_NE(run.userPrompt.find("ALREADY RUNNING"), std::string::npos);
    EXPECT_NE(run.userPrompt.find(kSimulatorRulesPlain), std::string::npos);
}

// A launch is judged by its exit status: "error" in the bundle identifier or the output
// no longer makes a good launch count as failed.
TEST_F(DevicePreparationTest, ALaunchIsJudgedByItsExitStatusNotByTheWordError) {
    // The configured bundle holds `error` as well, so a search for the word in the output would
    // fail the good launch. No library is placed in either row; tessikAvailable still turns true
    // in the first, because it follows the marker and not the file on disk.
    struct Case {
        const char* name;
        int exit;
        const char* output;
        bool running;
    };
    const Case cases[] = {
        {"success whose output says Error", 0, "com.error.Tracker: 4242 (Error reporting on)\n", true},
        {"failure", 1, "An error was encountered processing the command\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        items.clear();
        simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid)}), launchctlListing({}), c.exit, true, c.output);
        auto run = prepare(simulatorConfig("com.error.Tracker"));
        EXPECT_EQ(run.userPrompt.find("ALREADY RUNNING") != std::string::npos, c.running);
        EXPECT_EQ(run.tessikAvailable, c.running);
        EXPECT_EQ(items.size(), c.running ? 3u : 2u);  // no probe item after a failed launch
    }
}

// A search for com.example.shop anywhere in the text would hit both labels, one at its beginning
// and one at its end, and report the app as running. The expected launch shows that the whole name
// between `UIKitApplication:` and `[` has to match.
TEST_F(DevicePreparationTest, TheBundleIdentifierIsMatchedAsAWholeLabelToken) {
    simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid)}),
                  launchctlListing({"com.example.shop.widget", "xcom.example.shop"}));
    prepare(simulatorConfig());
    EXPECT_EQ(items.at(1), setup("Pre-warming", "Launching app..."));
}

TEST_F(DevicePreparationTest, ThePreferredSimulatorWinsWhenBooted) {
    simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid), simulator("iPhone 15 Pro", kTestSecondUdid)}),
                  launchctlListing({kTestBundle}));
    auto config = simulatorConfig();
    config.selectedSimulatorUDID = kTestSecondUdid;
    prepare(config);
    EXPECT_EQ(items.front(), setup("Pre-warming", "Simulator: iPhone 15 Pro"));
    items.clear();
    // Well formed, but not in the listing: the choice falls back to the first entry.
    config.selectedSimulatorUDID = "0A1B2C3D-0000-4000-8000-0000000000FF";
    prepare(config);
    EXPECT_EQ(items.front(), setup("Pre-warming", "Simulator: iPhone 15"));
}

TEST_F(DevicePreparationTest, LearnedPathsFollowOnlyTheConfiguredBundle) {
    NavPathStore store(tools.home() / "nav-paths");
    // Saved in the directory that options() passes as navPathsDir and under the platform `ios`, so
    // the preparation finds it. The expected section is read back from the store rather than
    // written out here.
    store.extractAndSaveFromText("NAVIGATION_PATH:\nHome → Cart", kTestBundle, "ios");
    auto section = store.loadPaths(kTestBundle, "ios");
    ASSERT_TRUE(section);
    simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid)}), launchctlListing({kTestBundle}));

    std::ofstream(marker()) << "";
    auto run = prepare(simulatorConfig());
    EXPECT_TRUE(run.userPrompt.ends_with(kSimulatorRules + "\n\n" + *section));

    // A shortcut's bundle stands in when none is configured. The prompt names it, but the text
    // ends with the rules, without the learned path.
    auto fromShortcut = simulatorConfig(std::nullopt);
    fromShortcut.appShortcuts = {{"Shop", kTestBundle}};
    run = prepare(fromShortcut);
    EXPECT_NE(run.userPrompt.find(std::string("and bundleId=\"") + kTestBundle + "\""), std::string::npos);
    EXPECT_TRUE(run.userPrompt.ends_with(kSimulatorRules));
}

TEST_F(DevicePreparationTest, WithoutABundleNothingIsLaunchedAndNoBundleIsNamed) {
    simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid)}), launchctlListing({}));
    auto run = prepare(simulatorConfig(std::nullopt));
    EXPECT_EQ(items, (std::vector<Shown>{setup("Pre-warming", "Simulator: iPhone 15")}));
    EXPECT_EQ(tools.calls("xcrun").size(), 1u);
    EXPECT_EQ(run.userPrompt, std::string("PLAN\n\nPRE-CONFIGURED: Simulator iPhone 15 (") + kTestUdid +
                                  ") is booted. Call session_set_defaults with simulatorId=\"" + kTestUdid + "\"" +
                                  kSimulatorRulesPlain);
}

// The run used to start its agent with no word of the missing simulator.
TEST_F(DevicePreparationTest, NoBootedSimulatorIsSaidInTheFeed) {
    // No devices and unreadable output lead to the same item. The prompt stays as it was, so the
    // agent is told of no simulator.
    for (const std::string& listing : {bootedListing({}), std::string("not json")}) {
        items.clear();
        simulatorStub(listing, "");
        auto run = prepare(simulatorConfig());
        EXPECT_EQ(items, (std::vector<Shown>{setup("Pre-warming", "No booted simulator — boot one to let the agent test the app")}));
        EXPECT_EQ(run.userPrompt, "PLAN");
    }
}

TEST_F(DevicePreparationTest, AStopEndsThePreparationBetweenSteps) {
    simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid)}), launchctlListing({}), 0, false);
    cancelAfterItems = 2;  // stopped once "Launching app..." is out: the marker wait ends
    auto run = prepare(simulatorConfig());
    EXPECT_EQ(items.size(), 2u);
    // The stub leaves no marker, which would cost twenty waits; the stop is noticed before the
    // first.
    EXPECT_TRUE(sleeper.requested.empty());
    EXPECT_EQ(run.userPrompt, "PLAN");

    items.clear();
    cancelAfterItems = 0;  // stopped before it began
    run = prepare(simulatorConfig());
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(tools.calls("xcrun").size(), 3u);  // only the first run's calls
}

// Holding the lock stands for a pre-warm in progress. The preparation runs in a thread of its own
// because it blocks until unlock(); called from this thread, it would wait for a lock that only
// this thread can release.
TEST_F(DevicePreparationTest, APreWarmOfTheSameSimulatorGoesFirst) {
    simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid)}), launchctlListing({kTestBundle}));
    auto held = AppLaunch::lockDevice(kTestUdid);
    std::atomic<bool> done = false;
    std::thread preparation([&] {
        prepare(simulatorConfig());
        done = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(done);
    // Must precede join(), or each thread would wait for the other. After join() the thread has
    // ended, so reading items is no data race.
    held.unlock();
    preparation.join();
    EXPECT_EQ(items.size(), 2u);
}

// ---- Android ----

class AndroidPreparationTest : public DevicePreparationTest {
protected:
    // One emulator is attached, and the stub lies in the SDK's usual place under the home
    // directory. Its only rule is for `devices`; the state of the capture chain comes from the
    // health field instead of adb.
    void SetUp() override {
        tools.installStub("adb", {{{"devices"}, false, "List of devices attached\nemulator-5554\tdevice\n"}},
                          tools.home() / "Library/Android/sdk/platform-tools");
    }
    static TestConfig androidConfig(std::optional<std::string> package = std::string(kTestBundle)) {
        TestConfig config;
        config.mode = TestingMode::android;
        config.bundleIdentifier = std::move(package);
        return config;
    }
};

TEST_F(AndroidPreparationTest, WithoutAPackageTheRunEndsBeforeAnyCommand) {
    // An unset and an empty package count the same. The adb log stays empty over both rounds: the
    // check comes before the search for an emulator, and the feed shows the reason before the
    // exception ends the run.
    for (std::optional<std::string> package : {std::optional<std::string>(), std::optional<std::string>("")}) {
        items.clear();
        try {
            prepare(androidConfig(package));
            ADD_FAILURE() << "no error";
        } catch (const AgentError& e) {
            EXPECT_EQ(e.kind(), AgentError::Kind::noPackageName);
        }
        EXPECT_EQ(items, (std::vector<Shown>{error("No package name", "Set the Android package name in Settings")}));
    }
    EXPECT_TRUE(tools.calls("adb").empty());
}

TEST_F(AndroidPreparationTest, HookedWithTheCommandLineTool) {
    androidCLI = "/opt/android/bin/android";
    health.tessikFullyHooked = true;
    auto run = prepare(androidConfig());
    // The config names no serial, so the one given to the check comes from `adb devices`.
    EXPECT_EQ(checkedSerials, std::vector<std::string>{kTestSerial});
    EXPECT_EQ(items.front(), setup("Android", "Looking for Android emulator..."));
    EXPECT_EQ(items.back(), setup("✅ Tessik SDK active", "Network logs, analytics events, API mocks available"));
    EXPECT_TRUE(run.tessikAvailable);
    const std::string section = run.userPrompt.substr(4);
    EXPECT_TRUE(section.starts_with("\n*** ANDROID TESTING MODE (Android CLI) ***\nDevice: emulator-5554  |  Package: "
                                    "com.example.shop\nThe app is ALREADY RUNNING. Do NOT build/install/launch it.\n\n"
                                    "YOUR ONLY FIRST ACTION — no exceptions, no session_set_defaults, no screenshots:\n"
                                    "```bash\n/opt/android/bin/android layout --pretty\n```\n"))
        << section;
    for (const char* expected :
         {"adb -s emulator-5554 shell input tap <centerX> <centerY>", "/opt/android/bin/android layout --diff --pretty",
          "adb -s emulator-5554 shell run-as com.example.shop ls shared_prefs/",
          "adb -s emulator-5554 logcat -d -t 500 com.example.shop", "/opt/android/bin/android docs search \"<query>\"",
          "CLI/adb is the workhorse; TessikMCP is the scalpel."}) {
        EXPECT_NE(section.find(expected), std::string::npos) << expected;
    }
    // A `${` left in the text would be a placeholder that was not filled in. The `<centerX>` in
    // angle brackets is meant to stay: the agent puts its own values there.
    EXPECT_EQ(section.find("${"), std::string::npos);
    EXPECT_TRUE(section.ends_with(
        "\n=== NAVIGATION PATH (output after test completes) ===\nAfter completing your test, output:\n```\n"
        "NAVIGATION_PATH:\nscreen: [ScreenA] → [ScreenB]: tap(x:NNN, y:NNN)\n```\nUse actual coordinates from `android "
        "layout`, not guesses.\n\n=== BANNED ===\n- mcp__xcodebuildmcp__* (iOS only)\n- Bash commands referencing xcrun, "
        "simctl, xcodebuild\n- ToolSearch, Skill, Read, Write, Edit, Grep, Glob\n- Building / compiling / installing "
        "APKs\n\nDo NOT output test case plans first — run `/opt/android/bin/android layout --pretty` IMMEDIATELY."));
}

TEST_F(AndroidPreparationTest, UnhookedWithoutTheToolGetsTheFallbackSection) {
    health.suggestedFix = "Install Frida: pipx install frida-tools";
    auto run = prepare(androidConfig());
    EXPECT_EQ(items.back(), setup("⚠️ UI testing only — Tessik not injected",
                                  "Install Frida: pipx install frida-tools\n\nTests will still run — assertions on "
                                  "network/logs unavailable."));
    EXPECT_FALSE(run.tessikAvailable);
    const std::string fallback =
        "\n*** ANDROID TESTING MODE (TessikMCP fallback) ***\nDevice: emulator-5554  |  Package: com.example.shop\nThe "
        "app is ALREADY RUNNING. Do NOT build/install/launch it.\n\nAndroid CLI is NOT installed — using TessikMCP + adb "
        "as fallback (slower, more tokens).\n\nFIRST: Call `mcp__TessikMCP__session_set_defaults` with "
        "androidSerial=\"emulator-5554\" and bundleId=\"com.example.shop\"\nThen read the screen.";
    // ASSERT, as the next line skips 4 + fallback.size() characters, the 4 being `PLAN`, and
    // substr throws when the text is shorter than that.
    ASSERT_TRUE(run.userPrompt.starts_with("PLAN" + fallback));
    const std::string rules = run.userPrompt.substr(4 + fallback.size());
    // The rules are checked by their beginning, their end and their length in bytes, so a change
    // in the middle shows when it alters the length.
    EXPECT_EQ(rules.size(), 1252u);
    EXPECT_TRUE(rules.starts_with("\n=== TOOL RULES (ABSOLUTE — NO EXCEPTIONS) ===\nALLOWED for UI interaction:"));
    EXPECT_TRUE(rules.ends_with("Your FIRST action: mcp__TessikMCP__session_set_defaults + "
                                "tessik_find_element(text:\"Home\") in parallel.\nDo NOT output test plans first — read "
                                "the screen IMMEDIATELY."));

    items.clear();
    // With no suggested fix the item gives a general hint in its place.
    health.suggestedFix.reset();
    prepare(androidConfig());
    EXPECT_EQ(items.back().detail,
              "Check onboarding diagnostics\n\nTests will still run — assertions on network/logs unavailable.");
}

// Without a check of its own the run asks the diagnostics, at the configured address.
TEST_F(AndroidPreparationTest, TheDiagnosticsJudgeTheCaptureChainByDefault) {
    // this-> is needed because the new variable already hides the method in its own initializer.
    // The test builds ModeDevicePreparation itself, as prepare() would take the fixture's options
    // with the callback still set.
    auto options = this->options();
    options.checkAndroid = nullptr;
    options.tessikMCPURL = "http://127.0.0.1:1";
    PreparedRun run;
    ModeDevicePreparation(options).prepare(androidConfig(), run, [this](FeedItem item) {
        items.push_back({item.type(), item.title(), item.detail().value_or("")});
    });
    // The expected text comes from the same call with the same serial and address, so this checks
    // that the answer reaches the feed, not how it is worded.
    auto expected = TessikDiagnostics::checkAndroid(kTestSerial, "http://127.0.0.1:1").suggestedFix();
    ASSERT_TRUE(expected);
    EXPECT_EQ(items.back(), setup("⚠️ UI testing only — Tessik not injected",
                                  *expected + "\n\nTests will still run — assertions on network/logs unavailable."));
}

TEST_F(AndroidPreparationTest, DevModeAddsTheProjectMetadataCutTo1500Characters) {
    // 1400 a, three é and 400 b make 1803 characters. The limit of 1500 leaves 1400 + 3 + 97.
    // Counted in UTF-8 bytes, each é would take two and only 94 b would remain, so the 97 expected
    // below shows that characters are counted.
    androidCLI = tools.installStub("android", {{{"describe"}, true, std::string(1400, 'a') + "ééé" + std::string(400, 'b')}})
                     .string();
    auto config = androidConfig();
    config.devModeEnabled = true;
    // The space in the path shows whether it arrives as one argument; splitting at blanks would
    // make two of it.
    config.projectPath = (tools.home() / "my project").string();
    NavPathStore(tools.home() / "nav-paths").extractAndSaveFromText("NAVIGATION_PATH:\nHome → Cart", kTestBundle, "android");
    auto run = prepare(config);
    EXPECT_EQ(tools.calls("android"),
              (std::vector<std::vector<std::string>>{{"describe", "--project_dir", config.projectPath.value()}}));
    const std::string metadata = "\n\n=== PROJECT METADATA (from `android describe`) ===\n" + std::string(1400, 'a') +
                                 "ééé" + std::string(97, 'b') +
                                 "\n\nUse the APK paths above for `android run --apks <path>` if you need to reinstall.";
    // Pins the order too: the metadata stands right before the navigation section, and the learned
    // paths come at the very end.
    EXPECT_NE(run.userPrompt.find(metadata + "\n=== NAVIGATION PATH"), std::string::npos);
    EXPECT_TRUE(run.userPrompt.ends_with("\n\n" + *NavPathStore(tools.home() / "nav-paths").loadPaths(kTestBundle, "android")));
}

TEST_F(AndroidPreparationTest, AFailedPreparationAddsNoSection) {
    tools.installStub("adb", {{{"devices"}, false, "List of devices attached\n"}},
                      tools.home() / "Library/Android/sdk/platform-tools");
    auto run = prepare(androidConfig());
    // The last item but one; the test leaves the last one open. Unlike a missing package, a
    // missing emulator ends the preparation without an exception, and the prompt gets no Android
    // section.
    EXPECT_EQ(items.at(items.size() - 2), setup("Android", "No emulator found"));
    EXPECT_EQ(run.userPrompt, "PLAN");
}

// ---- real device ----

class RealDevicePreparationTest : public DevicePreparationTest {
protected:
    void SetUp() override {
        tools.installStub("brew", {});
        // With devicectl's listing failing, the device has to be found through idevice_id.
        tools.installStub("xcrun", {{{"devicectl", "list"}, true, "", "", 1}});
    }
    void iphone(const std::string& identifier) { tools.installStub("idevice_id", {{{}, false, identifier + "\n"}}); }
    // Stays up for 20 s, as a tunnel process would, rather than exiting at once.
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

// SetUp gives xcrun no rule for the launch, and such a call counts as a success here. The launch
// gets the whole identifier, the feed its first eight characters. Both port arguments of iproxy
// are 54321, and the last wait asked for is 2 s.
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

TEST_F(RealDevicePreparationTest, AFailedLaunchIsReportedAndTheRunGoesOn) {
    iphone(kIphone);
    iproxy();
    // A rule for the launch that exits 1 joins the one for the listing. The failure is told as a
    // setup item with a hint, not thrown.
    tools.installStub("xcrun", {{{"devicectl", "list"}, true, "", "", 1}, {{"devicectl", "device"}, true, "", "", 1}});
    prepare(realDeviceConfig());
    EXPECT_EQ(items.back(), setup("Real Device", "Could not auto-launch. Ensure the app is running on the device."));
}

// A short identifier is shown whole; without iproxy the run goes on without a tunnel; without
// a bundle nothing is launched.
TEST_F(RealDevicePreparationTest, WithoutABundleOnlyTheConnectModeIsAsked) {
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
    // No idevice_id is stubbed, so no device turns up. The refusal alone doesn't end the run: the
    // search still follows, and its failure is what is thrown. EXPECT_THROW would not let the test
    // look at the kind.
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
    // A successful install is played by writing a script to .local/bin/iproxy, which stays up for
    // 20 s like the stub of iproxy().
    tools.installStub("brew", {{{"install", "libimobiledevice"}, false, "", "", 0, 0ms, {{".local/bin/iproxy", "#!/bin/sh\nsleep 20\n"}}}});
    iphone(kIphone);
    prepare(realDeviceConfig());
    EXPECT_EQ(tools.calls("brew"), (std::vector<std::vector<std::string>>{{"install", "libimobiledevice"}}));
    EXPECT_EQ(items.at(2), setup("Real Device", "Device found: 00008030..."));
}

// ---- identifiers from outside never reach a shell ----

TEST_F(DevicePreparationTest, HostileIdentifiersRunNothing) {
    // Three values try to create a file named pwned in the home directory: by a separator, by
    // closing a quote and by command substitution. The others carry a space, double quotes or
    // round brackets; they would create no file, so for them the count of refusals below is the
    // check that tells.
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
            // The conditional binds weaker than &&, so this reads: devicectl may only be asked to
            // list, and the other calls may be anything but launch and spawn. It holds for the
            // whole log, since no run in this loop has both a valid device and a valid bundle.
            EXPECT_TRUE(call.at(0) == "devicectl" ? call.at(1) == "list" : call.at(1) != "launch" && call.at(1) != "spawn")
                << call.at(1);
        }
        std::size_t refused = std::count_if(items.begin(), items.end(), [](const Shown& s) {
            return s.type == FeedItemType::error && s.title == "Invalid identifier";
        });
        // Six for each value: the configured bundle, the shortcut's bundle, the reported UDID, the
        // Android package, the phone run's bundle and the phone's identifier. items is cleared
        // once per value, so the refusals of these runs add up, that of the throwing Android run
        // included.
        EXPECT_EQ(refused, 6u);
        EXPECT_FALSE(fs::exists(tools.home() / "pwned"));
    }
    // The serial never reached adb, nor did the package.
    tools.installStub("adb", {}, tools.home() / "Library/Android/sdk/platform-tools");
    TestConfig android;
    android.mode = TestingMode::android;
    android.bundleIdentifier = kTestBundle;
    // The package is a good one, so the serial is the only thing to refuse. It begins like a real
    // serial, which a check of the beginning alone would let pass.
    android.androidEmulatorSerial = "emulator-5554; touch $HOME/pwned";
    prepare(android);
    for (const auto& call : tools.calls("adb")) {
        for (const auto& argument : call) EXPECT_EQ(argument.find("pwned"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(tools.home() / "pwned"));
}

}  // namespace
}  // namespace varnel
