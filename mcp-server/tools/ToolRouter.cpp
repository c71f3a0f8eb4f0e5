#include "tools/ToolRouter.h"

#include "tools/ToolTable.h"
#include "calls/DeviceBridge.h"
#include "calls/ProbeClient.h"
#include "calls/SimulatorToolHandler.h"
#include "calls/ToolHandler.h"
#include "common/ErrorLine.h"

#include <fmt/format.h>

#include <cstdio>
#include <exception>

namespace tessik::mcp {

namespace {

constexpr std::string_view kProbeToolPrefix = "tessik_";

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
        writeErrorLine(fmt::format("[tessik] {} failed: {}", name, error.what()));
        return textOutput("Error: " + name + " failed unexpectedly");
    }
}

ToolOutput ToolRouter::routeAndroid(const std::string& name, const Arguments& args) const {
    const tools::DeviceTool* tool = tools::findDeviceTool(name);
    if (tool != nullptr && tool->android != nullptr) return tool->android(*services_.bridge, args);
    // Every other name, the iOS-only device tools included, goes to the tool handler
    // without the probe wait; it answers "Unknown tool: <name>" for what it does not serve.
    return callToolHandler(name, args);
}

ToolOutput ToolRouter::routeDevice(const std::string& name, const Arguments& args) const {
    const tools::DeviceTool* tool = tools::findDeviceTool(name);
    if (tool != nullptr && tool->bridgeOnIos) {
        if (services_.bridge == nullptr) return textOutput(unavailableText(name));
        return tool->android(*services_.bridge, args);
    }
    if (services_.simulatorTools == nullptr) return textOutput(unavailableText(name));
    return textOutput(services_.simulatorTools->handleSimulatorTool(name, args));
}

ToolOutput ToolRouter::routeProbeTool(const std::string& name, const Arguments& args) const {
    // A name the table does not know is passed on like a probe tool.
    const tools::TessikTool* tool = tools::findTessikTool(name);
    if (tool != nullptr && !tool->needsProbe) return callToolHandler(name, args);
    bool image = tool != nullptr && tool->image;
    // A tool nobody serves answers at once: waiting for the probe would gain it nothing.
    bool served = image ? services_.client != nullptr : services_.toolHandler != nullptr;
    if (!served) return textOutput(unavailableText(name));
    // Whether the probe came up is not tested here: the tool handler answers the tool's
    // not-connected text.
    if (services_.client != nullptr) services_.client->waitForConnection(waits_.probeConnection);
    if (image) return services_.client->requestScreenshot(waits_.screenshot);
    return callToolHandler(name, args);
}

ToolOutput ToolRouter::callToolHandler(const std::string& name, const Arguments& args) const {
    if (services_.toolHandler == nullptr) return textOutput(unavailableText(name));
    std::optional<std::string> bundleId;
    if (services_.bridge != nullptr) bundleId = services_.bridge->bundleId();
    return textOutput(services_.toolHandler->call(name, args, bundleId));
}

}  // namespace tessik::mcp
