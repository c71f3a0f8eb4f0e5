// The device tools against a recording command runner (AXe and simctl) and a probe
// client connected to FakeProbe, which advertises itself so a probe wait finds it again.

#include "FakeProbe.h"
#include "bridges/SimulatorBridge.h"
#include "client/TessikClient.h"
#include "tools/SimulatorTools.h"
#include "support/Fakes.h"
#include "testing/UnusedPort.h"
#include "calls/Arguments.h"

#include <gtest/gtest.h>

namespace tessik::mcp::testing {
namespace {

using namespace std::chrono_literals;
using bridges::testing::FakeRunner;
using bridges::testing::Reply;
using tessik::testing::FakeProbe;
using tessik::testing::TemporaryDirectory;

constexpr const char* kUdid = "11111111-2222-3333-4444-555555555555";
// Also the answer with a connected probe when a tool has no way through it, as with touch.
constexpr std::string_view kNotAvailable = "Simulator tools not available — AXe binary not found";

enum class Axe { Missing, Present };
enum class Probe { Disconnected, Connected };

// Everything meets in dir_: the probe advertises itself in the discovery folder, the registry
// reads that folder for the client, and the bridge finds AXe and the probe library below bin.
// Commands go to runner_, which records them and gives the scripted replies.
class SimulatorToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The members, probe_ among them, are built before SetUp runs. If the folder is there
        // already, create_directories leaves it as it is.
        std::filesystem::create_directories(dir_.path() / "discovery");
        // With this default a call need not name a simulator, and the commands below carry kUdid.
        bridge_.setDefaults(json::Json{{"simulatorId", kUdid}});
    }

    // AXe is looked for once, when the bridge starts: it is there then, and goes and
    // comes back as the case asks.
    static bridges::SimulatorBridgeSettings bridgeSettings(const TemporaryDirectory& dir) {
        // Runs while the argument for bridge_ is being evaluated, so the file exists before the
        // bridge's constructor looks for it.
        bridges::testing::writeExecutable(dir.path() / "bin/Bundled/axe", "#!/bin/sh\n");
        return {.executableDirectory = dir.path() / "bin", .homeDirectory = dir.path(), .temporaryDirectory = dir.path()};
    }
    // Works on the very path the bridge found at its start. Removing a file that is already gone
    // is no error, so the same state may be asked for twice.
    void useAxe(Axe axe) {
        if (axe == Axe::Present)
            bridges::testing::writeExecutable(axePath(), "#!/bin/sh\n");
        else
            std::filesystem::remove(axePath());
    }
    void useProbe(Probe state) {
        if (state == Probe::Connected) {
            // Goes straight to the probe's port, so the discovery folder plays no part in this
            // connection.
            client_.connectDirectTCP("127.0.0.1", probe_.port(), 5s);
            // In a helper, ASSERT leaves the helper and not the test: the failure is recorded and
            // the caller goes on.
            ASSERT_TRUE(client_.isConnected());
        } else {
            client_.forceDisconnect();
        }
    }

    std::string call(const std::string& name, const std::string& arguments = "{}") {
        return tools_.handleSimulatorTool(name, Arguments(json::Json::parse(arguments)));
    }
    // The commands run so far, without their folders; then forgets them.
    std::vector<std::string> takeCommands() {
        auto commands = runner_.commands();
        // Forgetting the commands lets the next comparison cover just what ran in between.
        runner_.requests.clear();
        return commands;
    }

    void findAnswers(const std::string& answer) {
        probe_.answer("command.findElement", "response.findElement", answer);
    }

    std::filesystem::path axePath() const { return dir_.path() / "bin/Bundled/axe"; }

    // The order of the members matters. dir_ comes first because the paths below are made from it,
    // probe_ stands before settings_, which takes its port, and tools_ comes last because it
    // refers to client_ and bridge_. Destruction runs the other way, so the users go before what
    // they use.
    TemporaryDirectory dir_{"tessik-simulator-tools"};
    FakeRunner runner_;
    bridges::testing::FakeClock clock_;
    bridges::AndroidCapture android_{runner_, clock_, {.homeDirectory = dir_.path()}};
    bridges::SimulatorBridge bridge_{runner_, android_, clock_, bridgeSettings(dir_)};
    discovery::DirectoryRegistry registry_{dir_.path() / "discovery", [](std::string_view) {}};
    FakeProbe probe_{{.discoveryDirectory = dir_.path() / "discovery",
                      .readyMarker = dir_.path() / "tessprobe_ready",
                      .bundleId = "com.example.shop"}};
    client::TessikClient client_{{.registry = &registry_,
                                  .browseInterval = 20ms,
                                  .log = [](std::string_view) {}}};
    // Short times keep the tests quick where a wait runs out. The tunnel port is the fake probe's
    // own, so the USB mode ends up at that probe.
    SimulatorToolSettings settings_{
        .probeRequest = 300ms, .launchSettle = 10ms, .probeConnection = 5s, .usbTunnelPort = probe_.port()};
    SimulatorTools tools_{client_, bridge_, settings_};
};

TEST_F(SimulatorToolsTest, AvailabilityWithAndWithoutAxeAndProbe) {
    probe_.answer("command.typeText", "response.typeText", R"({"success":true,"message":"Typed"})");
    struct Case {
        const char* name;
        Axe axe;
        Probe probe;
        std::string tool;
        std::string arguments;
        std::string answer;
        std::vector<std::string> commands;
    };
    const std::string udid = kUdid;
    // Availability is settled before the name: "nope" gets the general answer without AXe and
    // "Unknown tool" with it. Typing has a way through the probe, while a tap at a point needs
    // AXe. Missing arguments become a touch at 0,0 with both --down and --up, and the home button.
    // Whole numbers lose their fraction, so 4.0 is passed as 4 while 0.5 stays. Booting answers
    // simctl's own output, which is empty here.
    const Case kCases[] = {
        {"no AXe, no probe: defaults", Axe::Missing, Probe::Disconnected, "session_show_defaults", "{}",
         std::string(kNotAvailable), {}},
        {"no AXe, no probe: an unknown name", Axe::Missing, Probe::Disconnected, "nope", "{}", std::string(kNotAvailable), {}},
        {"no AXe, no probe: tap", Axe::Missing, Probe::Disconnected, "tap", R"({"x":1,"y":2})", std::string(kNotAvailable), {}},
        {"no AXe, probe: typing through the probe", Axe::Missing, Probe::Connected, "type_text", R"({"text":"hi"})",
         "OK: Typed", {}},
        {"no AXe, probe: swipe", Axe::Missing, Probe::Connected, "swipe", R"({"x1":1})", "Swipe not available", {}},
        {"no AXe, probe: touch", Axe::Missing, Probe::Connected, "touch", "{}", std::string(kNotAvailable), {}},
        {"no AXe, probe: tap at a point", Axe::Missing, Probe::Connected, "tap", R"({"x":1,"y":2})",
         "No tap target — provide x,y coordinates or label", {}},
        {"AXe: an unknown name", Axe::Present, Probe::Disconnected, "nope", "{}", "Unknown tool: nope", {}},
        {"AXe: the defaults", Axe::Present, Probe::Disconnected, "session_show_defaults", "{}",
         "Session defaults:\n  simulatorId: " + udid, {}},
        {"AXe: typing without the probe", Axe::Present, Probe::Disconnected, "type_text", R"({"text":"hi"})", "OK",
         {"axe type hi --udid " + udid}},
        {"AXe: a touch without arguments", Axe::Present, Probe::Disconnected, "touch", "{}", "OK",
         {"axe touch -x 0 -y 0 --udid " + udid + " --down --up"}},
        {"AXe: a button without arguments", Axe::Present, Probe::Disconnected, "button", "{}", "OK",
         {"axe button home --udid " + udid}},
        {"AXe: a swipe", Axe::Present, Probe::Connected, "swipe", R"({"x1":1,"y1":2,"x2":3,"y2":4.0,"duration":0.5})", "OK",
         {"axe swipe --udid " + udid + " --start-x 1 --start-y 2 --end-x 3 --end-y 4 --duration 0.5"}},
        {"AXe: the UI description", Axe::Present, Probe::Disconnected, "snapshot_ui", "{}", "OK",
         {"axe describe-ui --udid " + udid}},
        {"AXe: open the Simulator", Axe::Present, Probe::Disconnected, "open_sim", "{}", "Simulator.app opened",
         {"open -a Simulator"}},
        // Mended: "Simulator.app opened" was answered whatever `open` did.
        {"AXe: no Simulator to open", Axe::Present, Probe::Disconnected, "open_sim", R"({"fails":true})",
         "Simulator.app not opened: Unable to find application named 'Simulator'", {"open -a Simulator"}},
        {"AXe: boot", Axe::Present, Probe::Disconnected, "boot_sim", "{}", "", {"xcrun simctl boot " + udid}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        useAxe(c.axe);
        useProbe(c.probe);
        // Drops whatever was recorded before the call, so the row's list is compared with its own
        // commands alone.
        takeCommands();
        // "fails" is a mark for this loop, which picks the reply of `open` by it. The reply is set
        // again for every row; otherwise the failure would carry over to the rows after it.
        runner_.on("open", c.arguments.find("fails") != std::string::npos
                               ? Reply{.exitStatus = 1, .output = "Unable to find application named 'Simulator'\n"}
                               : Reply{});
        EXPECT_EQ(call(c.tool, c.arguments), c.answer);
        EXPECT_EQ(takeCommands(), c.commands);
    }
}

TEST_F(SimulatorToolsTest, ListingSimulatorsAnswersSimctlsJsonOrItsFailure) {
    useAxe(Axe::Present);
    // The answer is simctl's output without its final line break. A time-out gives a fixed
    // sentence in its place.
    runner_.on("xcrun simctl list devices available -j", {.output = "{\"devices\":{}}\n"});
    EXPECT_EQ(call("list_sims"), "{\"devices\":{}}");
    runner_.on("xcrun simctl list devices available -j", {.timedOut = true});
    EXPECT_EQ(call("list_sims"), "Failed to list simulators");
}

TEST_F(SimulatorToolsTest, ALabelTapsTheCentreTheProbeFinds) {
    useAxe(Axe::Present);
    useProbe(Probe::Connected);
    // The centre is taken as reported and not worked out from the frame: 240 + 50/2 would give a y
    // of 265, but the tap below goes to 340. Of the two matches, the button, which is also the
    // first, is the one tapped.
    findAnswers(R"({"screen":"Login","query":"Sign In","results":[
        {"label":"Sign In","type":"Button","x":24,"y":240,"width":192,"height":50,"centerX":120,"centerY":340,"isButton":true},
        {"label":"Sign In","type":"Label","x":0,"y":0,"width":10,"height":10,"centerX":5,"centerY":5,"isButton":false}]})");

    EXPECT_EQ(call("tap", R"({"label":"Sign In","postDelay":0.5})"), "OK");
    EXPECT_EQ(takeCommands(), std::vector<std::string>{std::string("axe tap --udid ") + kUdid +
                                                       " -x 120 -y 340 --post-delay 0.5"});
    auto find = probe_.waitForReceived("command.findElement", 5s);
    ASSERT_TRUE(find);
    // The label is sent as a search that need not match exactly. The whole payload is compared as
    // text, so the order of the fields counts too.
    EXPECT_EQ(stringFromBytes(find->payload), R"({"text":"Sign In","exact":false})");

    findAnswers(R"({"screen":"Login","query":"Nothing","results":[]})");
    EXPECT_EQ(call("tap", R"({"label":"Nothing"})"), "Element not found: Nothing");
    // A handler that returns no reply leaves the find to run into the probeRequest limit of 300
    // ms. The answer is then the same as for an empty result.
    probe_.answer("command.findElement", [](const auto&) { return std::optional<FakeProbe::Reply>(); });
    EXPECT_EQ(call("tap", R"({"label":"Sign In"})"), "Element not found: Sign In") << "the find timed out";
    // With a probe connected, a label it cannot find ends the call; it is not handed on to AXe's
    // own label search.
    EXPECT_TRUE(takeCommands().empty());

    // Without the probe AXe taps by accessibility label.
    useProbe(Probe::Disconnected);
    EXPECT_EQ(call("tap", R"({"label":"Sign In"})"), "OK");
    EXPECT_EQ(takeCommands(), std::vector<std::string>{std::string("axe tap --udid ") + kUdid + " --label Sign In"});
}

TEST_F(SimulatorToolsTest, ALabelBesideAnXIsNeverUsed) {
    useAxe(Axe::Present);
    useProbe(Probe::Connected);
    // An x of 1.5 does not make a usable point, yet its presence keeps the label from being used,
    // so nothing is left to tap. The next call adds an id, and that is used.
    EXPECT_EQ(call("tap", R"({"label":"Sign In","x":1.5,"y":2})"), "Error: provide x+y coordinates or label or id");
    EXPECT_EQ(call("tap", R"({"label":"Sign In","x":1.5,"id":"login.signIn"})"), "OK");
    EXPECT_EQ(takeCommands(), std::vector<std::string>{std::string("axe tap --udid ") + kUdid + " --id login.signIn"});
    // A command would arrive on the connection a little later, so its absence is judged after a
    // short wait.
    EXPECT_FALSE(probe_.waitForReceived("command.findElement", 50ms)) << "no find with an x";
}

// Safe form: a value that starts with "-" reaches AXe as a value, never as an option.
TEST_F(SimulatorToolsTest, ValuesStartingWithADashPassAsValues) {
    useAxe(Axe::Present);
    const std::string udid = kUdid;
    // No probe is connected here, so the label goes to AXe itself and its handling on the command
    // line can be seen.
    EXPECT_EQ(call("tap", R"({"label":"--help"})"), "OK");
    EXPECT_EQ(call("tap", R"({"id":"-x"})"), "OK");
    EXPECT_EQ(call("type_text", R"({"text":"-5 degrees"})"), "OK");
    // An option's value is joined to it with "=", and the text to type follows a "--", after which
    // nothing is read as an option. That is why --udid must stand before the text here, while for
    // a plain text such as "hi" it comes after.
    EXPECT_EQ(takeCommands(), (std::vector<std::string>{"axe tap --udid " + udid + " --label=--help",
                                                        "axe tap --udid " + udid + " --id=-x",
                                                        "axe type --udid " + udid + " -- -5 degrees"}));
    // Ids that begin with a dash are refused outright, and the empty list below shows that no
    // simctl command was started for them.
    EXPECT_EQ(call("boot_sim", R"({"simulatorId":"-h"})"), "Error: invalid simulatorId");
    EXPECT_EQ(call("launch_app_sim", R"({"bundleId":"--version"})"), "Error: invalid bundleId");
    EXPECT_TRUE(takeCommands().empty());
}

TEST_F(SimulatorToolsTest, TheUsbModeConnectsThroughTheTunnelPort) {
    useAxe(Axe::Present);
    // The bundle id is the one the fake probe advertises, which gives the client the secret it
    // needs to connect. connectMode acts at once and is not listed among the defaults.
    EXPECT_EQ(call("session_set_defaults", R"({"connectMode":"usb","bundleId":"com.example.shop"})"),
              std::string("Defaults updated: [\"simulatorId\": \"") + kUdid +
                  "\", \"bundleId\": \"com.example.shop\"]\nConnected via USB tunnel");
    EXPECT_TRUE(client_.isConnected());
    EXPECT_TRUE(probe_.waitForConnections(1, 5s));

    // Upper case is no switch: only the defaults change, the connection stays.
    EXPECT_EQ(call("session_set_defaults", R"({"connectMode":"USB","scheme":"Shop"})"),
              std::string("Defaults updated: [\"simulatorId\": \"") + kUdid +
                  "\", \"bundleId\": \"com.example.shop\", \"scheme\": \"Shop\"]");
    EXPECT_TRUE(client_.isConnected());
}

// Mended: every failed switch said "ensure app is running and iproxy is active", whatever
// kept it from the tunnel; now the answer says what did. A bundle id the defaults refuse
// switches nothing.
TEST_F(SimulatorToolsTest, TheUsbModeSaysWhatKeptItFromTheTunnel) {
    useAxe(Axe::Present);
    // The settings are handed over at construction, so other times or ports need a second
    // SimulatorTools. It shares the client and the bridge, and with them the defaults set below.
    SimulatorToolSettings settings = settings_;
    // The port is picked when the test runs, and nothing listens on it, so the connection is
    // refused.
    auto closedPort = static_cast<std::uint16_t>(tessik::testing::unusedLoopbackPort());
    settings.usbTunnelPort = closedPort;
    settings.probeConnection = 300ms;
    SimulatorTools tools(client_, bridge_, settings);
    auto usb = [&](json::Json arguments) {
        arguments["connectMode"] = "usb";
        return tools.handleSimulatorTool("session_set_defaults", Arguments(arguments));
    };
    const std::string defaults = std::string("Defaults updated: [\"simulatorId\": \"") + kUdid + "\"";
    // No bundle id is given, so the secret comes from the one advertised app, and the attempt gets
    // as far as the closed port.
    EXPECT_EQ(usb(json::Json::object()), defaults + "]\nUSB tunnel connection failed — nothing listens on port " +
                                             std::to_string(closedPort));
    // The probe advertises com.example.shop. For any other id there is no secret, so this is
    // reported and not the closed port.
    EXPECT_EQ(usb({{"bundleId", "com.example.other"}}),
              defaults + ", \"bundleId\": \"com.example.other\"]\nUSB tunnel connection failed — no probe of "
                         "com.example.other is advertised, so there is no secret to prove to it");
    EXPECT_EQ(usb({{"bundleId", "a\nb"}}), "Error: invalid bundleId");
    probe_.stopAdvertising();
    // The empty bundleId clears the one set two calls before, and the list ends after simulatorId
    // again. With the advertising stopped, no app is left to take a secret from.
    EXPECT_EQ(usb({{"bundleId", ""}}), defaults + "]\nUSB tunnel connection failed — no bundleId was given, and no app "
                                                  "with TessikProbe is advertised to take its secret from");
    EXPECT_FALSE(client_.isConnected());
}

// Mended: a launch answered only "<bundle>: <pid>", whether or not the probe came up, and a
// stop that succeeded answered the empty text.
TEST_F(SimulatorToolsTest, ALaunchWaitsForTheProbeItInsertsAndSaysItCameUp) {
    useAxe(Axe::Present);
    // The bridge looks for the library beside AXe in this folder. Its content does not matter,
    // since no app is really started.
    bridges::testing::writeFile(dir_.path() / "bin/Bundled/TessikProbe.dylib", "probe");
    runner_.on("xcrun simctl launch", {.output = "com.example.shop: 42\n"});

    // Nothing in this test has connected the client before, so "TessikProbe connected" must come
    // from the launch's own wait, which finds the probe through the discovery folder.
    EXPECT_EQ(call("launch_app_sim", R"({"bundleId":"com.example.shop"})"), "com.example.shop: 42\nTessikProbe connected");
    // Refers into the recorder's list, so it is read before the next call adds to that list.
    const auto& launch = runner_.requests.back();
    EXPECT_EQ(FakeRunner::commandLine(launch), std::string("xcrun simctl launch ") + kUdid + " com.example.shop")
        << "its probe is up: the app is kept";
    // simctl hands variables that start with SIMCTL_CHILD_ to the app without that prefix, and the
    // system's loader then loads the library named. The path lies in dir_ itself, not in
    // bin/Bundled where the library was put.
    EXPECT_EQ(launch.environment.at("SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"), (dir_.path() / "TessikProbe.dylib").string());
    EXPECT_TRUE(client_.isConnected()) << "the probe wait found the probe again";

    // Stopping drops the connection.
    EXPECT_EQ(call("stop_app_sim", R"({"bundleId":"com.example.shop"})"), "Stopped com.example.shop");
    EXPECT_EQ(runner_.commands().back(), std::string("xcrun simctl terminate ") + kUdid + " com.example.shop");
    EXPECT_FALSE(client_.isConnected());
}

// Mended: simctl only brings a running app forward, so an app running without the probe
// stayed without it, and the launch answered its pid after waiting in vain. An app whose
// probe is not advertised is ended and started afresh with it; when no probe comes up all
// the same, the answer says so.
TEST_F(SimulatorToolsTest, AnAppRunningWithoutTheProbeIsRelaunchedWithIt) {
    useAxe(Axe::Present);
    bridges::testing::writeFile(dir_.path() / "bin/Bundled/TessikProbe.dylib", "probe");
    runner_.on("xcrun simctl launch", {.output = "com.example.other: 43\n"});
    SimulatorToolSettings settings = settings_;
    // The wait runs its full length here, because no probe of this app ever appears.
    settings.probeConnection = 300ms;
    SimulatorTools tools(client_, bridge_, settings);

    auto answer = tools.handleSimulatorTool("launch_app_sim", Arguments(json::Json{{"bundleId", "com.example.other"}}));
    // The advertised probe belongs to com.example.shop, so com.example.other counts as running
    // without one and gets the flag that ends it first.
    EXPECT_EQ(FakeRunner::commandLine(runner_.requests.back()),
              std::string("xcrun simctl launch --terminate-running-process ") + kUdid + " com.example.other");
    // The time named is the settling time and the connection limit together: 10 ms + 300 ms = 0.31
    // s.
    EXPECT_EQ(answer, "com.example.other: 43\nTessikProbe not connected: the app started no TessikProbe within 0.31s "
                      "(its log may say why)");
}

// Mended: with a registry that cannot be listed the launch waited its whole time and then
// blamed the app for starting no probe; it ends the wait and names the registry.
TEST_F(SimulatorToolsTest, ALaunchWithARegistryThatCannotBeListedNamesIt) {
    useAxe(Axe::Present);
    bridges::testing::writeFile(dir_.path() / "bin/Bundled/TessikProbe.dylib", "probe");
    runner_.on("xcrun simctl launch", {.output = "com.example.other: 43\n"});
    // Full permissions let other users write to the folder, and the registry refuses to read one
    // like that.
    std::filesystem::permissions(dir_.path() / "discovery", std::filesystem::perms::all);
    SimulatorToolSettings settings = settings_;
    settings.probeConnection = std::chrono::hours(1);  // ended by the registry, not by the time
    SimulatorTools tools(client_, bridge_, settings);

    // The pid line stays in the answer: the launch itself succeeded, and just the search for the
    // probe failed.
    EXPECT_EQ(tools.handleSimulatorTool("launch_app_sim", Arguments(json::Json{{"bundleId", "com.example.other"}})),
              "com.example.other: 43\nTessikProbe not connected: discovery failed: refusing the folder " +
                  (dir_.path() / "discovery").string() + ": writable by other users");
}

// Mended: a launch that knows it went without the probe slept and waited for one all the
// same; it answers at once, saying so.
TEST_F(SimulatorToolsTest, ALaunchWithoutAProbeToInsertSaysSoAndDoesNotWait) {
    useAxe(Axe::Present);
    runner_.on("xcrun simctl launch", {.output = "com.example.shop: 42\n"});
    // No library was written in this test, so the bridge has nothing to insert, and the app is
    // launched all the same.
    EXPECT_EQ(call("launch_app_sim", R"({"bundleId":"com.example.shop"})"),
              "com.example.shop: 42\nLaunched without TessikProbe: TessikProbe.dylib not found");
    EXPECT_FALSE(runner_.requests.back().environment.contains("SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"));
    // The fake probe is advertised for this very app, so a wait would have found it and connected.
    EXPECT_FALSE(client_.isConnected()) << "no probe wait";
}

// Mended: the Part always inserts the probe and always waits for it.
TEST_F(SimulatorToolsTest, InjectProbeFalseLaunchesWithoutItAndAFailedLaunchSkipsTheWaits) {
    useAxe(Axe::Present);
    // The library is there to be inserted, so leaving it out can only come from inject_probe.
    bridges::testing::writeFile(dir_.path() / "bin/Bundled/TessikProbe.dylib", "probe");
    runner_.on("xcrun simctl launch", {.output = "com.example.shop: 42\n"});
    EXPECT_EQ(call("launch_app_sim", R"({"bundleId":"com.example.shop","inject_probe":false})"),
              "com.example.shop: 42\nLaunched without TessikProbe: inject_probe is false");
    EXPECT_FALSE(runner_.requests.back().environment.contains("SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"));

    // A failed launch answers at once: no wait brings the (still running) probe back.
    runner_.on("xcrun simctl launch", {.exitStatus = 4, .error = "The application could not be launched"});
    // simctl gave no ordinary output, so the answer is its error text, without a line about the
    // probe.
    EXPECT_EQ(call("launch_app_sim", R"({"bundleId":"com.example.shop"})"), "The application could not be launched");
    EXPECT_FALSE(client_.isConnected());
    // The bundle ids given to the launches above were not kept as a default, so a launch without
    // one has nothing to start.
    EXPECT_EQ(call("launch_app_sim", "{}"), "Error: no bundleId set. Call session_set_defaults first.");
    EXPECT_FALSE(client_.isConnected());
}

}  // namespace
}  // namespace tessik::mcp::testing
