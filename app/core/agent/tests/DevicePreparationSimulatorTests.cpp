// Preparing a simulator run: the app already running or launched with the probe, the
// probe's marker, the launch's exit status, the preferred simulator, learned paths, and stops.

#include "DevicePreparationFixture.h"

#include "core/agent/AppLaunch.h"
#include "core/library/NavPathStore.h"

#include <thread>

namespace varnel::agent_testing {
namespace {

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

// A running app claims the probe tools only when its probe's marker stands (every launch
// with the probe removes it first); without it the feed says the run is UI only, never
// "App ready". The spec'd flow kept the flag of a TessikMCP found on disk instead.
TEST_F(DevicePreparationTest, AnAppAlreadyRunningIsNotRelaunchedAndCountsItsProbeOnlyWhenLoaded) {
    // One row for each state of the marker. Both list the app as running, so the marker alone
    // decides the feed item, the tessikAvailable flag and which of the two rule texts ends the
    // prompt.
    struct Case {
        const char* name;
        bool marker;
        Shown said;
        const std::string& rules;
    };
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
        // The call log grows across the rounds, so each round looks only past what was there
        // before: from index 0 in the first, from index 2 in the second.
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
        // A running app is only looked at: the preparation neither removes the marker nor makes
        // one.
        EXPECT_EQ(fs::exists(marker()), c.marker);
        EXPECT_EQ(run.tessikAvailable, c.marker);
        EXPECT_EQ(run.userPrompt, std::string("PLAN\n\nPRE-CONFIGURED: Simulator iPhone 15 (") + kTestUdid +
                                      ") is booted. The app is ALREADY RUNNING — do NOT call launch_app_sim. Call "
                                      "session_set_defaults with simulatorId=\"" + kTestUdid + "\" and bundleId=\"" +
                                      kTestBundle + "\"" + c.rules);
    }
    // size() counts bytes, so each long dash of the UTF-8 text counts as three. The number holds
    // the length fixed; whoever rewords kSimulatorRules has to change it too.
    EXPECT_EQ(kSimulatorRules.size(), 750u);
}

// The full path of a launch: booted listing, `launchctl list`, launch, then the marker. The marker
// stands as soon as the launch returns, so no wait is asked for before the probe counts as loaded.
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
    // ASSERT rather than EXPECT: with fewer calls, index 2 below would read past the end.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], (std::vector<std::string>{"simctl", "launch", kTestUdid, kTestBundle}));
    // simctl hands variables with the SIMCTL_CHILD_ prefix to the app it starts, without the
    // prefix, so the app sees DYLD_INSERT_LIBRARIES. The library named is the same staged() path
    // that codesign gets, with `-` for an ad hoc signature.
    EXPECT_EQ(tools.variables("xcrun")[2].at("SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"), staged().string());
    EXPECT_EQ(tools.calls("codesign"), (std::vector<std::vector<std::string>>{{"--force", "--sign", "-", staged().string()}}));
    EXPECT_TRUE(run.tessikAvailable);
    EXPECT_TRUE(sleeper.requested.empty());  // the marker was there at the first look
    EXPECT_NE(run.userPrompt.find(") is booted. The app is ALREADY RUNNING"), std::string::npos);
}

// No probe library is placed and the launch leaves no marker. The launch itself exits 0, so the
// app still counts as running and the prompt says so, only with the plain rules.
TEST_F(DevicePreparationTest, WithoutAProbeOrItsMarkerTheRunIsUiOnly) {
    simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid)}), launchctlListing({}), 0, false);
    auto run = prepare(simulatorConfig());
    EXPECT_EQ(items.back(),
              setup("⚠️ UI testing only — Tessik probe didn't load",
                    "App may have rejected DYLD_INSERT_LIBRARIES or probe is missing.\nTests will still run — "
                    "assertions on network/logs unavailable."));
    // Twenty looks, 0.2 s apart: about four seconds.
    EXPECT_EQ(sleeper.requested, std::vector<std::chrono::milliseconds>(20, 200ms));
    // Index 2 is the launch, after the listing and `launchctl list`. With no library to insert,
    // the variable is left unset rather than empty.
    EXPECT_FALSE(tools.variables("xcrun")[2].at("SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"));
    EXPECT_FALSE(run.tessikAvailable);
    EXPECT_NE(run.userPrompt.find("ALREADY RUNNING"), std::string::npos);
    EXPECT_NE(run.userPrompt.find(kSimulatorRulesPlain), std::string::npos);
}

// A launch is judged by its exit status: "error" in the bundle identifier or the output
// no longer makes a good launch count as failed.
TEST_F(DevicePreparationTest, ALaunchIsJudgedByItsExitStatusNotByTheWordError) {
    // Both outputs contain the word error, so it can't tell the rows apart; the exit status does.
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

// kTestBundle is com.example.shop. One label goes on after it and the other has a letter before
// it, so a plain text search would find it in both and take the app for running. The launch item
// shows that neither counted.
TEST_F(DevicePreparationTest, TheBundleIdentifierIsMatchedAsAWholeLabelToken) {
    simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid)}),
                  launchctlListing({"com.example.shop.widget", "xcom.example.shop"}));
    prepare(simulatorConfig());
    EXPECT_EQ(items.at(1), setup("Pre-warming", "Launching app..."));
}

// Both simulators are booted, and the chosen UDID wins over the listing's order. The second round
// asks for a UDID that isn't in the listing and gets the first entry, iPhone 15, instead of an
// error.
TEST_F(DevicePreparationTest, ThePreferredSimulatorWinsWhenBooted) {
    simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid), simulator("iPhone 15 Pro", kTestSecondUdid)}),
                  launchctlListing({kTestBundle}));
    auto config = simulatorConfig();
    config.selectedSimulatorUDID = kTestSecondUdid;
    prepare(config);
    EXPECT_EQ(items.front(), setup("Pre-warming", "Simulator: iPhone 15 Pro"));
    items.clear();
    config.selectedSimulatorUDID = "0A1B2C3D-0000-4000-8000-0000000000FF";
    prepare(config);
    EXPECT_EQ(items.front(), setup("Pre-warming", "Simulator: iPhone 15"));
}

// A path learned for a bundle is added to the prompt only when that bundle is the configured one.
// Taken from a shortcut, the same bundle is named in the prompt, but the prompt ends with the
// rules.
TEST_F(DevicePreparationTest, LearnedPathsFollowOnlyTheConfiguredBundle) {
    NavPathStore store(tools.home() / "nav-paths");
    store.extractAndSaveFromText("NAVIGATION_PATH:\nHome → Cart", kTestBundle, "ios");
    auto section = store.loadPaths(kTestBundle, "ios");
    ASSERT_TRUE(section);
    simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid)}), launchctlListing({kTestBundle}));

    // The marker picks kSimulatorRules over the plain text. Both runs find the app running and
    // launch nothing, so it still stands for the second.
    std::ofstream(marker()) << "";
    auto run = prepare(simulatorConfig());
    EXPECT_TRUE(run.userPrompt.ends_with(kSimulatorRules + "\n\n" + *section));

    auto fromShortcut = simulatorConfig(std::nullopt);
    fromShortcut.appShortcuts = {{"Shop", kTestBundle}};
    run = prepare(fromShortcut);
    EXPECT_NE(run.userPrompt.find(std::string("and bundleId=\"") + kTestBundle + "\""), std::string::npos);
    EXPECT_TRUE(run.userPrompt.ends_with(kSimulatorRules));
}

// The single xcrun call is the booted listing: with no bundle there is no label to look up in
// launchctl. The prompt names the simulator alone and takes the plain rules.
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
    // An empty device list and an answer that is no JSON end alike: one item, the prompt untouched
    // and no exception.
    for (const std::string& listing : {bootedListing({}), std::string("not json")}) {
        items.clear();
        simulatorStub(listing, "");
        auto run = prepare(simulatorConfig());
        EXPECT_EQ(items, (std::vector<Shown>{setup("Pre-warming", "No booted simulator — boot one to let the agent test the app")}));
        EXPECT_EQ(run.userPrompt, "PLAN");
    }
}

// The launch leaves no marker, so without the stop the run would wait twenty times. Here it must
// not wait once, and a stopped run leaves the prompt as it was.
TEST_F(DevicePreparationTest, AStopEndsThePreparationBetweenSteps) {
    simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid)}), launchctlListing({}), 0, false);
    cancelAfterItems = 2;  // stopped once "Launching app..." is out: the marker wait ends
    auto run = prepare(simulatorConfig());
    EXPECT_EQ(items.size(), 2u);
    EXPECT_TRUE(sleeper.requested.empty());
    EXPECT_EQ(run.userPrompt, "PLAN");

    items.clear();
    cancelAfterItems = 0;  // stopped before it began
    run = prepare(simulatorConfig());
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(tools.calls("xcrun").size(), 3u);  // only the first run's calls
}

// The test holds the simulator's lock as a pre-warm would, so the preparation has to wait for it.
// done is read while the other thread runs and is therefore atomic; items is read after join(),
// when nothing writes to it.
TEST_F(DevicePreparationTest, APreWarmOfTheSameSimulatorGoesFirst) {
    simulatorStub(bootedListing({simulator("iPhone 15", kTestUdid)}), launchctlListing({kTestBundle}));
    auto held = AppLaunch::lockDevice(kTestUdid);
    std::atomic<bool> done = false;
    std::thread preparation([&] {
        prepare(simulatorConfig());
        done = true;
    });
    // Gives the thread time to finish if nothing held it back.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(done);
    // Unlocking has to come before join(), which would otherwise wait for ever.
    held.unlock();
    preparation.join();
    EXPECT_EQ(items.size(), 2u);
}

}  // namespace
}  // namespace varnel::agent_testing
