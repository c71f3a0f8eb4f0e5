// The handler's own part of every call: the overlay pair, Android mode or the probe, the
// unknown-tool answer, and the refusal of numbers that do not fit.

#include "ToolTesting.h"

#include "bridges/SimulatorBridge.h"
#include "tools/ToolRouter.h"

#include <thread>

namespace tessik::mcp::testing {
namespace {

using bridges::testing::writeFile;

// Calls tools by name with JSON arguments and compares the answer text and, where the sending
// itself matters, the frames the probe received. The plain tests go through the fixture's own
// handler. AndroidModeTest adds a second handler over the same client and a SimulatorBridge, so
// that a capture file under home_ or a serial in the bridge's defaults decides which side answers.
// Whatever a case depends on (a lost connection, cached state, the capture file, canned adb
// output) has to be in place before the call, since the answer reflects the moment it is made.
class Dispatch : public ToolTest {};

// No arguments are passed, so tools that cannot do their work without them are held to the same
// frame order as the ones that succeed.
TEST_F(Dispatch, EachToolShowsItsOverlayFirstAndHidesItLast) {
    struct Case {
        const char* tool;
        // The pair is the category and the detail of the show frame. An empty optional is a check
        // of its own: it demands that no show frame was sent.
        std::optional<std::pair<const char*, const char*>> overlay;
    };
    const Case kCases[] = {
        {"tessik_get_network_logs", {{"data", "network"}}},
        {"tessik_get_request_detail", {{"data", "network"}}},
        {"tessik_replay_request", {{"data", "network"}}},
        {"tessik_get_app_logs", {{"data", "logs"}}},
        {"tessik_get_user_defaults", {{"data", "defaults"}}},
        {"tessik_get_websocket_logs", {{"data", "websocket"}}},
        {"tessik_get_cookies", {{"data", "cookies"}}},
        {"tessik_get_rules", {{"data", "rules"}}},
        {"tessik_timeline", {{"data", "timeline"}}},
        {"tessik_get_recorded_flows", {{"data", "flows"}}},
        {"tessik_get_qa_checklist", {{"data", "QA checklist"}}},
        {"tessik_check_event", {{"verify", "event"}}},
        {"tessik_get_value", {{"verify", "value"}}},
        {"tessik_assert_request", {{"verify", "request"}}},
        {"tessik_assert_element", {{"verify", "element"}}},
        {"tessik_verify_screen", {{"verify", "screen"}}},
        {"tessik_assert_flow", {{"verify", "flow"}}},
        {"tessik_switch_environment", {{"environment", "switching"}}},
        {"tessik_get_environment", {{"environment", "env"}}},
        {"tessik_current_screen", {{"scan", "screen"}}},
        // No overlay, and the hide frame all the same.
        {"tessik_status", std::nullopt},
        {"tessik_mark_qa", std::nullopt},
        {"tessik_add_mock_rule", std::nullopt},
        {"tessik_rebuild_app", std::nullopt},
        {"tessik_Status", std::nullopt},
        {"no_such_tool", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.tool);
        auto result = callWithFrames(c.tool);
        auto types = result.types();
        // This stops the test before back() and front() are called on an empty list, which would
        // be undefined behaviour.
        ASSERT_FALSE(types.empty());
        // The last position and the count of one belong together: either alone would let through a
        // hide frame that is sent twice, or one that goes out before the tool's own command.
        EXPECT_EQ(types.back(), "command.hideOverlay");
        EXPECT_EQ(std::count(types.begin(), types.end(), "command.hideOverlay"), 1);
        EXPECT_EQ(result.frames.back().payload, Bytes{}) << "the hide frame carries nothing";
        if (!c.overlay) {
            EXPECT_EQ(std::count(types.begin(), types.end(), "command.showOverlay"), 0);
            continue;
        }
        // An ASSERT here, not an EXPECT, because the payload lookups below need a show frame to
        // read. Its failure ends the whole test, so later rows are not tried.
        ASSERT_EQ(types.front(), "command.showOverlay");
        EXPECT_EQ(std::count(types.begin(), types.end(), "command.showOverlay"), 1);
        auto overlay = result.payloadOf("command.showOverlay");
        EXPECT_EQ(overlay["category"], c.overlay->first);
        EXPECT_EQ(overlay["detail"], c.overlay->second);
        // A missing key and an explicit null both pass; contains comes first so that the key is
        // looked up only when it exists.
        EXPECT_FALSE(overlay.contains("passed") && !overlay["passed"].is_null()) << "passed is never set";
    }
}

// Names are matched with their case, so tessik_Status is not tessik_status. The name is echoed as
// it came, and an empty one leaves the text ending in the space after the colon.
TEST_F(Dispatch, UnknownNamesAreAnsweredAsSuch) {
    EXPECT_EQ(call("tessik_Status"), "Unknown tool: tessik_Status");
    EXPECT_EQ(call("tap"), "Unknown tool: tap");
    EXPECT_EQ(call(""), "Unknown tool: ");
}

TEST_F(Dispatch, WithoutAConnectionNothingIsSentAndEachToolSaysSo) {
    disconnect();
    const std::string kNotConnected = "Tessik not connected";
    // Most rows pass no arguments, which pins the order of checks: a lost connection is reported
    // before a missing argument. Replay and verify screen do get theirs, so those two rows say
    // nothing about that order. The assertion tools put FAIL in front, so that an unreachable app
    // cannot be read as a passed check.
    const AnswerCase kCases[] = {
        {"status", "tessik_status", "{}",
         "Tessik: NOT CONNECTED\nThe iOS app may not be running, or Tessik.shared.start() hasn't been called.\n"
         "Ensure the app is running in the simulator with Tessik enabled."},
        {"network logs", "tessik_get_network_logs", "{}", kNotConnected},
        {"request detail", "tessik_get_request_detail", "{}", kNotConnected},
        {"replay", "tessik_replay_request", R"({"request_id":"A"})", kNotConnected},
        {"app logs", "tessik_get_app_logs", "{}", kNotConnected},
        {"check event", "tessik_check_event", "{}", kNotConnected},
        {"environment", "tessik_get_environment", "{}", kNotConnected},
        {"switch", "tessik_switch_environment", "{}", kNotConnected},
        {"checklist", "tessik_get_qa_checklist", "{}", kNotConnected},
        {"mark", "tessik_mark_qa", "{}", kNotConnected},
        {"defaults", "tessik_get_user_defaults", "{}", kNotConnected},
        {"websocket", "tessik_get_websocket_logs", "{}", kNotConnected},
        {"rules", "tessik_get_rules", "{}", kNotConnected},
        {"value", "tessik_get_value", "{}", kNotConnected},
        {"current screen", "tessik_current_screen", "{}", kNotConnected},
        {"screen text", "tessik_screen_text", "{}", kNotConnected},
        {"screen html", "tessik_screen_html", "{}", kNotConnected},
        {"screenshot text", "tessik_screenshot", "{}", kNotConnected},
        {"perf", "tessik_perf_snapshot", "{}", kNotConnected},
        {"audit", "tessik_accessibility_audit", "{}", kNotConnected},
        {"find", "tessik_find_element", "{}", kNotConnected},
        {"console", "tessik_webview_console", "{}", kNotConnected},
        {"timeline", "tessik_timeline", "{}", kNotConnected},
        {"flows", "tessik_get_recorded_flows", "{}", kNotConnected},
        {"cookies", "tessik_get_cookies", "{}", kNotConnected},
        {"assert request", "tessik_assert_request", "{}", kNotConnected},
        {"assert element", "tessik_assert_element", "{}", "FAIL: Tessik not connected"},
        {"verify screen", "tessik_verify_screen", R"({"contains":"x"})", "FAIL: Tessik not connected"},
        {"assert flow", "tessik_assert_flow", "{}", "FAIL: Tessik not connected"},
        {"visual check", "tessik_visual_check", "{}", "FAIL: Tessik not connected"},
        {"add mock, the connection before the pattern", "tessik_add_mock_rule", "{}",
         "Tessik not connected — mock rules require Tessik SDK in the app"},
        {"add intercept", "tessik_add_intercept_rule", "{}", "Tessik not connected — intercept rules require Tessik SDK"},
        {"remove mock", "tessik_remove_mock_rule", "{}", kNotConnected},
        {"remove intercept", "tessik_remove_intercept_rule", "{}", kNotConnected},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(c.tool, c.arguments), c.answer);
    }
    // Counted once after the loop, so it covers every row: not even the overlay frames that
    // surround a connected call may go out.
    EXPECT_EQ(probe_.received().size(), 0u);
}

// An instance the probe turned away (it serves as many as it may) hears why, at once, and
// nothing of what a not-connected text supposes of the app, which runs.
TEST_F(Dispatch, AProbeThatTurnedThisInstanceAwayIsNamedInTheAnswer) {
    disconnect();
    // The fixture's probe must no longer be on offer, or the client could find its way back to it
    // and the answers would lose the busy reason.
    probe_.stopAdvertising();
    FakeProbe full({.discoveryDirectory = home_.path(), .syncPayload = std::nullopt});
    // The probe's side needs its own thread because the test thread is inside connectDirectTCP
    // meanwhile. The ASSERT in the lambda leaves only the lambda, so the join below is reached
    // even when no connection comes.
    std::thread probeSide([&] {
        ASSERT_TRUE(full.waitForConnections(1, 5s));
        // Waits for the client's hello for at most 500 times 10 ms, which is 5 s, and then goes on
        // whether or not it came.
        for (int i = 0; i < 500 && full.hellos().empty(); ++i) std::this_thread::sleep_for(10ms);
        // The reason has to be sent before the connection closes, or the client would see a plain
        // disconnect. The 8 given here is the number of clients named in kBusy.
        full.send("event.busy", R"({"maxClients":8})");
        full.closeConnection();
    });
    client_.connectDirectTCP("127.0.0.1", full.port(), 5s);
    // Joined before the answers are checked, so the refusal has been sent by then, and before the
    // thread object is destroyed, since destroying a joinable std::thread ends the program.
    probeSide.join();
    const std::string kBusy =
        "\nBusy: the app turned this TessikMCP away: it serves 8 clients already (tried again every 5s); close one of "
        "them (another TessikMCP, say) to make room";
    // The reason replaces the usual advice and is not added to it: status drops its lines about
    // the app not running, and the two rule tools drop their remark about needing the SDK. The
    // FAIL prefix stays.
    const AnswerCase kCases[] = {
        {"status", "tessik_status", "{}", "Tessik: NOT CONNECTED" + kBusy},
        {"flows", "tessik_get_recorded_flows", "{}", "Tessik not connected" + kBusy},
        {"assert flow", "tessik_assert_flow", "{}", "FAIL: Tessik not connected" + kBusy},
        {"add mock", "tessik_add_mock_rule", "{}", "Tessik not connected" + kBusy},
        {"add intercept", "tessik_add_intercept_rule", "{}", "Tessik not connected" + kBusy},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(c.tool, c.arguments), c.answer);
    }
}

TEST_F(Dispatch, WholeNumbersBeyondSixtyFourBitsAreRefused) {
    // One captured request with status 200 gives the fraction row something to match once its
    // min_status is ignored.
    setState({.httpRequests = {request("GET", "https://shop.test/a")}});
    // The largest signed 64-bit value is 9223372036854775807, so the since_seconds row is too
    // large by exactly one, though it would still fit an unsigned number. The lower end is about
    // -9.22e18, which -1e19 passes. The answer names the argument at fault.
    const AnswerCase kCases[] = {
        {"limit too large", "tessik_get_network_logs", R"({"limit":1e30})", "Error: limit is out of range"},
        {"limit too small", "tessik_get_app_logs", R"({"limit":-1e30})", "Error: limit is out of range"},
        {"two to the 63rd", "tessik_timeline", R"({"since_seconds":9223372036854775808})",
         "Error: since_seconds is out of range"},
        {"status code", "tessik_add_mock_rule", R"({"url_pattern":"/a","status_code":1e20})",
         "Error: status_code is out of range"},
        {"status bound", "tessik_assert_request", R"({"min_status":-1e19})", "Error: min_status is out of range"},
        // A fraction is no whole number: it counts as absent and the default applies.
        {"a fraction takes the default", "tessik_assert_request", R"({"min_status":200.5})", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto answer = call(c.tool, c.arguments);
        // An empty expected answer marks the row that should succeed; only the start of its text
        // is compared.
        if (c.answer.empty())
            EXPECT_TRUE(answer.starts_with("PASS: GET 200")) << answer;
        else
            EXPECT_EQ(answer, c.answer);
    }
}

// The capture file and the bridge's serial decide Android mode; the Android side answers
// only the tools it serves.
class AndroidModeTest : public Dispatch {
protected:
    // Marks the capture as connected whatever the content says, so callers list only the fields
    // their case is about. The content is copied first because it arrives as a const reference.
    void freshCapture(const json::Json& content) {
        json::Json file = content;
        file["connected"] = true;
        writeFile(home_.path() / ".varnel/android-capture.json", file.dump());
    }
    // Sets the canned output for reading the dump from the device. A later registration for the
    // same command takes over, which the failure test relies on.
    void dump(const std::string& html) { runner_.on("adb -s emulator-5554 shell cat", {.output = html}); }

    // All three directories lie in the temporary home, so the bridge looks for the capture file
    // where freshCapture writes it. Declared before androidHandler_, which takes its address:
    // members are destroyed in reverse order, so the handler goes first.
    bridges::SimulatorBridge simulator_{runner_, android_, clock_,
                                        {.executableDirectory = home_.path(),
                                         .homeDirectory = home_.path(),
                                         .temporaryDirectory = home_.path()}};
    TessikToolHandler androidHandler_{client_, android_, &simulator_, kTestWaits};

    // Goes to androidHandler_ directly, because the fixture's call helper would not reach the
    // handler that knows the simulator bridge. The arguments must be valid JSON, or the parse
    // throws.
    std::string callAndroid(const std::string& tool, const std::string& arguments = "{}") {
        return androidHandler_.call(tool, Arguments(json::Json::parse(arguments)), std::nullopt);
    }
};

TEST_F(AndroidModeTest, TheSerialOrAFreshCaptureFileTurnsItOn) {
    const std::string kProbeStatusStart = "Tessik: CONNECTED";
    EXPECT_TRUE(callAndroid("tessik_status").starts_with(kProbeStatusStart)) << "no serial, no capture file";

    freshCapture({{"package", "com.shop"}, {"requests", json::Json::array()}, {"logs", json::Json::array()}});
    EXPECT_TRUE(callAndroid("tessik_status").starts_with("Android bridge: CONNECTED")) << "a fresh capture file";
    // Tools the Android side does not serve go to the probe.
    EXPECT_TRUE(callAndroid("tessik_get_environment").starts_with("Active: none"));

    // The file has to go first, or it would keep the mode on and the serial would prove nothing.
    // With the serial alone the Android side does answer, but as not connected.
    std::filesystem::remove(home_.path() / ".varnel/android-capture.json");
    simulator_.setDefaults(json::Json::parse(R"({"androidSerial":"emulator-5554"})"));
    EXPECT_TRUE(callAndroid("tessik_status").starts_with("Android bridge: NOT CONNECTED")) << "the serial alone";
    // Cutting the probe shows where the unserved tool goes: still in Android mode, it now gives
    // the probe's not-connected answer.
    disconnect();
    EXPECT_EQ(callAndroid("tessik_get_environment"), "Tessik not connected");
}

TEST_F(AndroidModeTest, ScreenTextAndElementSearchComeFromTheDump) {
    simulator_.setDefaults(json::Json::parse(R"({"androidSerial":"emulator-5554"})"));
    dump(R"(<?xml version='1.0' encoding='UTF-8'?><hierarchy rotation="0">)"
         R"(<node text="Sign in" class="android.widget.TextView" bounds="[0,0][100,50]" />)"
         R"(<node text="OK" class="android.widget.Button" clickable="true" bounds="[480,1150][600,1250]" />)"
         R"(</hierarchy>)");
    EXPECT_EQ(callAndroid("tessik_screen_text"), "Sign in\nOK");
    // No node has the text "button", so the match comes from the class android.widget.Button,
    // ignoring case. The centre is the middle of the bounds: (480+600)/2 = 540 and (1150+1250)/2 =
    // 1200.
    EXPECT_EQ(callAndroid("tessik_find_element", R"({"text":"button"})"), "Found: button at center=(540,1200)");
    EXPECT_EQ(callAndroid("tessik_find_element", R"({"text":"Checkout"})"), "Element not found: Checkout");
}

// Mended: a failed dump was answered with an empty text, as if the screen had none.
TEST_F(AndroidModeTest, ScreenTextSaysWhenTheDumpFailedOrTheScreenHasNoText) {
    simulator_.setDefaults(json::Json::parse(R"({"androidSerial":"emulator-5554"})"));
    dump(R"(<?xml version='1.0' encoding='UTF-8'?><hierarchy rotation="0"></hierarchy>)");
    EXPECT_EQ(callAndroid("tessik_screen_text"), "No text on the screen.");
    // Without this the next call could be answered from the screen read just before, and the
    // failing command would never run.
    android_.invalidateScreenCache();
    runner_.on("adb -s emulator-5554 shell cat", {.exitStatus = 1, .output = "No such file or directory"});
    EXPECT_EQ(callAndroid("tessik_screen_text"), "Failed to dump UI hierarchy");
    EXPECT_EQ(callAndroid("tessik_find_element", R"({"text":"OK"})"), "Failed to dump UI hierarchy");
}

// Mended: without the capture script the rule commands were answered "added" and "removed".
TEST_F(AndroidModeTest, MockRulesWithoutTheCaptureScriptSaySoAndWriteNothing) {
    simulator_.setDefaults(json::Json::parse(R"({"androidSerial":"emulator-5554"})"));
    const std::string kRun = "\nRun: python3 tessik-bridge.py <package> --serial <serial>";
    EXPECT_EQ(callAndroid("tessik_add_mock_rule", R"({"url_pattern":"/cart"})"),
              "Mock rule not added: the Android capture script is not running." + kRun);
    EXPECT_EQ(callAndroid("tessik_remove_mock_rule", R"({"rule_id":"mock-1"})"),
              "Mock rule not removed: the Android capture script is not running." + kRun);
    // The answers alone would not show whether a command was written all the same, so the file
    // itself is looked for.
    EXPECT_FALSE(std::filesystem::exists(home_.path() / ".varnel/android-commands.json"));
}

TEST_F(AndroidModeTest, AMockRuleNamesTheIdItWasGiven) {
    freshCapture({{"package", "com.shop"}});
    // The script takes each command at once.
    auto commands = home_.path() / ".varnel/android-commands.json";
    auto answer = callAndroid("tessik_add_mock_rule", R"({"url_pattern":"/cart","status_code":503})");
    // No method was given, so the rule applies to any, shown as *, and the pattern is wrapped in
    // stars. The ASSERT also guarantees the line break that the substr below searches for.
    ASSERT_TRUE(answer.starts_with("Mock rule added: * */cart* → 503\nRule id: mock-")) << answer;
    auto written = json::Json::parse(bridges::testing::readFile(commands));
    // Everything after the first line break is the id line; it must carry the very id written to
    // the command file, or the rule could not be removed by the id the caller was told.
    EXPECT_EQ("Rule id: " + written["rule"]["id"].get<std::string>(), answer.substr(answer.find('\n') + 1));

    // Removing the file plays the script's part in taking the command, so the second rule starts
    // with none pending. That one keeps the id it was given, and its status defaults to 200.
    std::filesystem::remove(commands);
    EXPECT_EQ(callAndroid("tessik_add_mock_rule", R"({"url_pattern":"/a","rule_id":"mine"})"),
              "Mock rule added: * */a* → 200\nRule id: mine");
}

}  // namespace
}  // namespace tessik::mcp::testing
