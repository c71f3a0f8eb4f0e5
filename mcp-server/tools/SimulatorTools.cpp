#include "tools/SimulatorTools.h"

#include "ToolGroups.h"
#include "ToolTable.h"

#include "bridges/SimulatorBridge.h"
#include "client/TessikClient.h"
#include "calls/Arguments.h"

#include <fmt/format.h>

#include <charconv>
#include <thread>
#include <vector>

namespace tessik::mcp {

namespace {

constexpr std::string_view kNotAvailable = "Simulator tools not available — AXe binary not found";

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
    const tools::DeviceTool* tool = tools::findDeviceTool(name);
    bool throughProbe = tool != nullptr && tool->throughProbe;
    if (!simulator_.isAxeAvailable() && !(throughProbe && client_.isConnected())) return std::string(kNotAvailable);
    if (tool == nullptr || tool->simulator == nullptr) return "Unknown tool: " + name;
    return tool->simulator({client_, simulator_, settings_, args});
}

namespace tools {

// NOTE: the defaults are taken before the switch (the same text as after it), so that a
// value they refuse switches nothing. "Connected via USB tunnel" only when the tunnel's own
// link came up; otherwise why not, and what the client turned to instead.
std::string simulatorSetDefaults(const SimulatorCall& call) {
    if (call.args.text("connectMode") != "usb") return call.simulator.setDefaults(call.args.json());
    auto text = call.simulator.setDefaults(call.args.json());
    if (text.starts_with("Error:")) return text;
    call.client.forceDisconnect();
    // The tunnel's port is no probe's own: the tested app's record holds the secret to prove.
    auto tunnel = call.client.connectDirectTCP(call.settings.usbTunnelHost, call.settings.usbTunnelPort,
                                               call.settings.probeConnection,
                                               call.simulator.bundleFor(call.args.text("bundleId")));
    if (tunnel.synced) return text + "\nConnected via USB tunnel";
    text += "\nUSB tunnel connection failed — " +
            (tunnel.problem.empty() ? std::string("ensure app is running and iproxy is active") : tunnel.problem);
    if (auto elsewhere = call.client.linkTarget()) text += "\nTessikMCP is " + *elsewhere + " instead, not through the tunnel";
    return text;
}

std::string simulatorShowDefaults(const SimulatorCall& call) { return call.simulator.showDefaults(); }

// A label alone, while the probe is connected, becomes the centre of the first element the
// probe finds; without the probe AXe taps by accessibility label.
std::string simulatorTap(const SimulatorCall& call) {
    const Arguments& args = call.args;
    auto label = args.text("label");
    bool hasX = args.contains("x");
    auto x = args.integer("x");
    auto y = args.integer("y");
    if (label && !hasX && call.client.isConnected()) {
        auto centre = firstCentre(call.client.requestFindElement(*label, false, call.settings.probeRequest));
        if (!centre) return "Element not found: " + *label;
        x = centre->x;
        y = centre->y;
        hasX = true;
    }
    if (!call.simulator.isAxeAvailable()) return "No tap target — provide x,y coordinates or label";
    return call.simulator.tap(x, y, hasX ? std::nullopt : label, args.text("id"), args.number("postDelay"));
}

std::string simulatorSwipe(const SimulatorCall& call) {
    if (!call.simulator.isAxeAvailable()) return "Swipe not available";
    const Arguments& args = call.args;
    return call.simulator.swipe(args.integer("x1").value_or(0), args.integer("y1").value_or(0),
                                args.integer("x2").value_or(0), args.integer("y2").value_or(0), args.number("duration"));
}

std::string simulatorTypeText(const SimulatorCall& call) {
    auto text = call.args.text("text").value_or("");
    if (call.client.isConnected()) return call.client.requestTypeText(text, call.settings.probeRequest);
    if (!call.simulator.isAxeAvailable()) return "Type not available — Tessik SDK not connected";
    return call.simulator.typeText(text);
}

std::string simulatorTouch(const SimulatorCall& call) {
    const Arguments& args = call.args;
    return call.simulator.touch(args.integer("x").value_or(0), args.integer("y").value_or(0),
                                args.boolean("down").value_or(true), args.boolean("up").value_or(true), args.number("delay"));
}

// NOTE: simctl only brings a running app forward, so an app already running without the
// probe (a pre-warmed one) kept running without it while the launch waited in vain. An app
// whose probe is not advertised is ended and started afresh with it; one whose probe is up
// is kept. The answer says whether the probe came up, and why not.
std::string simulatorLaunchApp(const SimulatorCall& call) {
    call.client.forceDisconnect();
    bool withProbe = call.args.boolean("inject_probe").value_or(true);
    auto bundle = call.simulator.bundleFor(call.args.text("bundleId"));
    auto running = withProbe && bundle && !call.client.isAdvertised(*bundle) ? bridges::RunningApp::Relaunch
                                                                             : bridges::RunningApp::Keep;
    auto launch = call.simulator.launchApp(call.args.text("bundleId"), call.args.text("simulatorId"),
                                           withProbe ? bridges::ProbeInjection::With : bridges::ProbeInjection::Without,
                                           running);
    if (!launch.launched) return launch.text;
    // A launch that went without the probe brings none up: waiting for one would only delay the answer.
    if (!withProbe) return launch.text + "\nLaunched without TessikProbe: inject_probe is false";
    if (!launch.withProbe) return launch.text;
    call.client.testApp(bundle);
    std::this_thread::sleep_for(call.settings.launchSettle);
    call.client.waitForConnection(call.settings.probeConnection, client::ProbeExpected::launching);
    if (call.client.isConnected() && call.client.hasSynced()) return launch.text + "\nTessikProbe connected";
    std::chrono::duration<double> waited = call.settings.launchSettle + call.settings.probeConnection;
    // A registry that cannot be listed shows no probe of any app: that, not the app, is the cause.
    auto problem = call.client.isAdvertised(*bundle) || call.client.discoveryFailure()
                       ? call.client.linkProblem()
                       : fmt::format("the app started no TessikProbe within {:g}s (its log may say why)", waited.count());
    return launch.text + "\nTessikProbe not connected: " + problem;
}

std::string simulatorStopApp(const SimulatorCall& call) {
    call.client.forceDisconnect();
    return call.simulator.stopApp(call.args.text("bundleId"), std::nullopt);
}

std::string simulatorList(const SimulatorCall& call) {
    return call.simulator.listSimulators().value_or("Failed to list simulators");
}

std::string simulatorBoot(const SimulatorCall& call) { return call.simulator.bootSimulator(call.args.text("simulatorId")); }

// Says "opened" only when `open` ran and succeeded; where there is no Simulator.app (or no
// `open`) the answer says what happened instead.
std::string simulatorOpen(const SimulatorCall& call) {
    auto opened = call.simulator.runCommand({"open", "-a", "Simulator"}, std::chrono::seconds(30));
    if (!opened) return "Simulator.app not opened: `open` could not be started (" + opened.error().message + ")";
    if (opened->timedOut) return "Simulator.app not opened: `open` timed out";
    if (!opened->succeeded()) {
        auto output = opened->standardOutput;
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
        return "Simulator.app not opened" + (output.empty() ? std::string() : ": " + output);
    }
    return "Simulator.app opened";
}

std::string simulatorDescribeUI(const SimulatorCall& call) { return call.simulator.describeUI(); }

std::string simulatorButton(const SimulatorCall& call) {
    return call.simulator.button(call.args.text("buttonType").value_or("home"), call.args.number("duration"));
}

}  // namespace tools

}  // namespace tessik::mcp
