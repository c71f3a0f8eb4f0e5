#include "tools/ToolRouter.h"

#include "tools/DeviceBridge.h"
#include "tools/ProbeClient.h"
#include "tools/SimulatorToolHandler.h"
#include "tools/ToolHandler.h"

#include <cstdio>
#include <exception>

namespace tessik::mcp {

namespace {

constexpr std::string_view kProbeToolPrefix = "tessik_";

// These read files the app leaves behind or rebuild it, so they work while it is not running.
bool runsWithoutProbe(const std::string& name) {
    return name == "tessik_get_crash_log" || name == "tessik_rebuild_app";
}

ToolOutput textOutput(std::string text) { return ToolOutput{std::move(text), std::nullopt}; }

}  // namespace

ToolRouter::ToolRouter(ToolServices services, RoutingWaits waits) : services_(services), waits_(waits) {}

std::string ToolRouter::unavailableText(const std::string& name) {
    return "Error: " + name + " is not available in this build of TessikMCP";
}

ToolOutput ToolRouter::route(const std::string& name, const Arguments& args) const {
    try {
        if (services_.bridge != nullptr && services_.bridge->isAndroidMode()) return routeAndroid(name, args);
        if (!name.starts_with(kProbeToolPrefix)) return routeDevice(name, args);
        return routeProbeTool(name, args);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[tessik] %s failed: %s\n", name.c_str(), error.what());
        return textOutput("Error: " + name + " failed unexpectedly");
    }
}

ToolOutput ToolRouter::routeAndroid(const std::string& name, const Arguments& args) const {
    DeviceBridge& bridge = *services_.bridge;
    if (name == "session_set_defaults") return textOutput(bridge.setDefaults(args));
    if (name == "session_show_defaults") return textOutput(bridge.showDefaults());
    if (name == "screenshot") return screenshot(name);
    if (name == "tap") {
        return textOutput(bridge.tap({.x = args.integer("x"),
                                      .y = args.integer("y"),
                                      .label = args.text("label"),
                                      .id = std::nullopt,
                                      .postDelay = args.number("postDelay")}));
    }
    if (name == "swipe") {
        return textOutput(bridge.swipe({.startX = args.integer("x1").value_or(0),
                                        .startY = args.integer("y1").value_or(0),
                                        .endX = args.integer("x2").value_or(0),
                                        .endY = args.integer("y2").value_or(0),
                                        .duration = args.number("duration")}));
    }
    if (name == "type_text") return textOutput(bridge.adbType(args.text("text").value_or("")));
    if (name == "button")
        return textOutput(bridge.button(args.text("buttonType").value_or("home"), args.number("duration")));
    if (name == "touch") {
        return textOutput(bridge.touch({.x = args.integer("x").value_or(0),
                                        .y = args.integer("y").value_or(0),
                                        .down = args.boolean("down").value_or(true),
                                        .up = args.boolean("up").value_or(true),
                                        .delay = args.number("delay")}));
    }
    // Every other name, the iOS-only device tools included, goes to the tool handler
    // without the probe wait; it answers "Unknown tool: <name>" for what it does not serve.
    return callToolHandler(name, args);
}

ToolOutput ToolRouter::routeDevice(const std::string& name, const Arguments& args) const {
    if (name == "screenshot") return screenshot(name);
    if (services_.simulatorTools == nullptr) return textOutput(unavailableText(name));
    return textOutput(services_.simulatorTools->handleSimulatorTool(name, args));
}

ToolOutput ToolRouter::routeProbeTool(const std::string& name, const Arguments& args) const {
    if (runsWithoutProbe(name)) return callToolHandler(name, args);
    // A tool nobody serves answers at once: waiting for the probe would gain it nothing.
    bool served = name == "tessik_screenshot" ? services_.client != nullptr : services_.toolHandler != nullptr;
    if (!served) return textOutput(unavailableText(name));
    // Whether the probe came up is not tested here: each tool answers its own
    // not-connected text.
    if (services_.client != nullptr) services_.client->waitForConnection(waits_.probeConnection);
    if (name == "tessik_screenshot") return services_.client->requestScreenshot(waits_.screenshot);
    return callToolHandler(name, args);
}

ToolOutput ToolRouter::callToolHandler(const std::string& name, const Arguments& args) const {
    if (services_.toolHandler == nullptr) return textOutput(unavailableText(name));
    std::optional<std::string> bundleId;
    if (services_.bridge != nullptr) bundleId = services_.bridge->bundleId();
    return textOutput(services_.toolHandler->call(name, args, bundleId));
}

ToolOutput ToolRouter::screenshot(const std::string& name) const {
    if (services_.bridge == nullptr) return textOutput(unavailableText(name));
    return services_.bridge->screenshot();
}

}  // namespace tessik::mcp
