/*
 * Carries out the simulator tools by name, through the simulator bridge with AXe or through the
 * probe client. One check at the top of handleSimulatorTool decides whether a call may go on, then
 * a chain of name comparisons picks the action. The client's connection is shared state:
 * launching, stopping and switching to USB drop it first, while tapping and typing use it when it
 * is up.
 */
#include "handlers/SimulatorTools.h"

#include "bridges/SimulatorBridge.h"
#include "client/TessikClient.h"
#include "tools/Arguments.h"

#include <charconv>
#include <thread>
#include <vector>

namespace tessik::mcp {

namespace {

constexpr std::string_view kNotAvailable = "Simulator tools not available — AXe binary not found";

// Without AXe these still work through the probe.
bool worksThroughProbe(const std::string& name) { return name == "tap" || name == "swipe" || name == "type_text"; }

// The whole text must be a number: "12" and "-5" pass, while "", "12.5", "+5" and " 12" give
// nothing, as does a value too large for 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// The first "center=(x,y)" of the probe's find answer.
std::optional<Point> firstCentre(std::string_view answer) {
    constexpr std::string_view kMarker = "center=(";
    auto start = answer.find(kMarker);
    if (start == std::string_view::npos) return std::nullopt;
    start += kMarker.size();
    auto end = answer.find(')', start);
    if (end == std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> pieces;
    // Splits at commas and drops empty pieces. "center=(120,340)" gives "120" and "340" and so the
    // point 120, 340; "(120, 340)" is refused because the space makes the second piece no whole
    // number.
    for (auto inside = answer.substr(start, end - start); !inside.empty();) {
        auto comma = inside.find(',');
        auto piece = inside.substr(0, comma);
        if (!piece.empty()) pieces.push_back(piece);
        inside = comma == std::string_view::npos ? std::string_view() : inside.substr(comma + 1);
    }
    if (pieces.size() != 2) return std::nullopt;
    auto x = wholeNumber(pieces[0]);
    auto y = wholeNumber(pieces[1]);
    if (!x || !y) return std::nullopt;
    return Point{*x, *y};
}

}  // namespace

SimulatorTools::SimulatorTools(client::TessikClient& client, bridges::SimulatorBridge& simulator,
                               SimulatorToolSettings settings)
    : client_(client), simulator_(simulator), settings_(std::move(settings)) {}

std::string SimulatorTools::handleSimulatorTool(const std::string& name, const Arguments& args) {
    // Without AXe a call goes on only if it is one of the three probe tools and the probe is
    // connected. The check comes before the names are compared, so the session tools and even
    // unknown names get the not-available answer.
    if (!simulator_.isAxeAvailable() && !(worksThroughProbe(name) && client_.isConnected()))
        return std::string(kNotAvailable);

    if (name == "session_set_defaults") return setDefaults(args);
    if (name == "session_show_defaults") return simulator_.showDefaults();
    if (name == "tap") return tap(args);
    if (name == "swipe") {
        if (!simulator_.isAxeAvailable()) return "Swipe not available";
        return simulator_.swipe(args.integer("x1").value_or(0), args.integer("y1").value_or(0),
                                args.integer("x2").value_or(0), args.integer("y2").value_or(0), args.number("duration"));
    }
    if (name == "type_text") return typeText(args);
    // Both down and up default to true, so a touch that names neither is a full press and release.
    // Missing coordinates count as 0.
    if (name == "touch") {
        return simulator_.touch(args.integer("x").value_or(0), args.integer("y").value_or(0),
                                args.boolean("down").value_or(true), args.boolean("up").value_or(true), args.number("delay"));
    }
    if (name == "launch_app_sim") return launch(args);
    if (name == "stop_app_sim") {
        // The connection belongs to the app about to be stopped, so it is dropped first.
        client_.forceDisconnect();
        return simulator_.stopApp(args.text("bundleId"), std::nullopt);
    }
    if (name == "list_sims") return simulator_.listSimulators().value_or("Failed to list simulators");
    if (name == "boot_sim") return simulator_.bootSimulator(args.text("simulatorId"));
    if (name == "open_sim") return openSimulatorApp();
    if (name == "snapshot_ui") return simulator_.describeUI();
    if (name == "button") return simulator_.button(args.text("buttonType").value_or("home"), args.number("duration"));
    return "Unknown tool: " + name;
}

std::string SimulatorTools::setDefaults(const Arguments& args) {
    // An absent connectMode also differs from "usb" and takes this path, which stores the defaults
    // and leaves the connection alone.
    if (args.text("connectMode") != "usb") return simulator_.setDefaults(args.json());
    client_.forceDisconnect();
    // The outcome is not taken from this call but read from isConnected below. The defaults are
    // stored even when the connection fails.
    client_.connectDirectTCP(settings_.usbTunnelHost, settings_.usbTunnelPort, settings_.probeConnection);
    auto text = simulator_.setDefaults(args.json());
    return text + "\n" +
           (client_.isConnected() ? "Connected via USB tunnel"
                                  : "USB tunnel connection failed — ensure app is running and iproxy is active");
}

// A label alone, while the probe is connected, becomes the centre of the first element the
// probe finds; without the probe AXe taps by accessibility label.
std::string SimulatorTools::tap(const Arguments& args) {
    auto label = args.text("label");
    // Asks whether x was given at all, not whether it is an integer: a given x always wins over
    // the label.
    bool hasX = args.contains("x");
    auto x = args.integer("x");
    auto y = args.integer("y");
    if (label && !hasX && client_.isConnected()) {
        // A time-out or an answer without a readable centre ends in the same "Element not found"
        // as a real miss.
        auto centre = firstCentre(client_.requestFindElement(*label, false, settings_.probeRequest));
        if (!centre) return "Element not found: " + *label;
        x = centre->x;
        y = centre->y;
        // Keeps the label out of the tap call below, which would otherwise get both a point and a
        // label.
        hasX = true;
    }
    // The probe only finds the element; the tap itself is still made by AXe.
    if (!simulator_.isAxeAvailable()) return "No tap target — provide x,y coordinates or label";
    return simulator_.tap(x, y, hasX ? std::nullopt : label, args.text("id"), args.number("postDelay"));
}

std::string SimulatorTools::typeText(const Arguments& args) {
    auto text = args.text("text").value_or("");
    // The probe is preferred even when AXe is present.
    if (client_.isConnected()) return client_.requestTypeText(text, settings_.probeRequest);
    // Reached when the probe connection that let the call through is gone by this second look.
    if (!simulator_.isAxeAvailable()) return "Type not available — Tessik SDK not connected";
    return simulator_.typeText(text);
}

// Says "opened" only when `open` ran and succeeded; where there is no Simulator.app (or no
// `open`) the answer says what happened instead.
std::string SimulatorTools::openSimulatorApp() {
    auto opened = simulator_.runCommand({"open", "-a", "Simulator"}, std::chrono::seconds(30));
    if (!opened) return "Simulator.app not opened: `open` could not be started (" + opened.error().message + ")";
    if (opened->timedOut) return "Simulator.app not opened: `open` timed out";
    if (!opened->succeeded()) {
        auto output = opened->standardOutput;
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
        return "Simulator.app not opened" + (output.empty() ? std::string() : ": " + output);
    }
    return "Simulator.app opened";
}

std::string SimulatorTools::launch(const Arguments& args) {
    // Dropped before the launch so that the wait below is for the new run's probe and not met by
    // the old connection.
    client_.forceDisconnect();
    auto injection = args.boolean("inject_probe").value_or(true) ? bridges::ProbeInjection::With
                                                                 : bridges::ProbeInjection::Without;
    auto launch = simulator_.launchApp(args.text("bundleId"), args.text("simulatorId"), injection);
    // A launch that failed, or went without the probe, brings no probe up: waiting for one
    // would only delay the answer.
    if (launch.launched && launch.withProbe) {
        // Gives the app time to start before the probe is waited for; the calling thread is
        // blocked meanwhile. The result of the wait is not used, so the answer is the launch text
        // even if no probe connects.
        std::this_thread::sleep_for(settings_.launchSettle);
        client_.waitForConnection(settings_.probeConnection);
    }
    return launch.text;
}

}  // namespace tessik::mcp
