#pragma once

// One row per tool: its name, what tools/list says of it and of its parameters, and who
// answers a call to it. tools/list, the argument checks and the routing all read the rows;
// the rows themselves are in TessikTools.cpp and DeviceTools.cpp, in catalogue order.

#include "ToolCall.h"
#include "client/TessikClient.h"
#include "common/JsonCoding.h"
#include "calls/ToolOutput.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::mcp {
class DeviceBridge;
}

namespace tessik::mcp::tools {

// One declared parameter. Every parameter is optional as far as the schema says; each
// tool decides what an absent argument means.
struct Parameter {
    // Integer is listed as a number. It is read as a whole number, and a whole number that
    // does not fit 64 bits is refused rather than read as absent.
    enum Type { String, Number, Integer, Boolean };

    std::string_view name;
    Type type;
    std::string_view description;
};

using ToolOperation = std::string (*)(const ToolCall&);
using BridgeOperation = ToolOutput (*)(DeviceBridge&, const Arguments&);
using SimulatorOperation = std::string (*)(const SimulatorCall&);

// What the app's overlay shows while a tool runs.
struct Overlay {
    std::string_view category;
    std::string_view detail;
};

// A tessik_* tool. The tool handler answers it from the probe, or from the Android capture
// bridge when Android mode is on and `android` is set.
struct TessikTool {
    std::string_view name;
    std::string_view description;
    std::vector<Parameter> parameters;
    ToolOperation probe = nullptr;
    ToolOperation android = nullptr;
    std::optional<Overlay> overlay;
    // A call waits for the probe first, and while it is not connected `notConnected` is the
    // answer instead of `probe`'s. Tools that work while the app is not running (they read
    // what it left behind, or rebuild it) need no probe.
    bool needsProbe = true;
    std::string_view notConnected = client::kNotConnectedText;
    // The probe's screenshot: the router answers it with the image itself.
    bool image = false;
};

// A device tool, listed only while AXe is installed. In Android mode the device bridge
// answers it through adb when `android` is set; on iOS the simulator tools do.
struct DeviceTool {
    std::string_view name;
    std::string_view description;
    std::vector<Parameter> parameters;
    BridgeOperation android = nullptr;
    SimulatorOperation simulator = nullptr;
    // The device bridge (`android`) answers on iOS too, with no need of AXe.
    bool bridgeOnIos = false;
    // Without AXe it still works while the probe is connected.
    bool throughProbe = false;
};

std::span<const TessikTool> tessikTools();
std::span<const DeviceTool> deviceTools();

// The tool of that exact name (case respected), or none.
const TessikTool* findTessikTool(std::string_view name);
const DeviceTool* findDeviceTool(std::string_view name);

// The tools/list descriptors, in catalogue order. Constant.
const json::Json& tessikToolDescriptors();
const json::Json& deviceToolDescriptors();

}  // namespace tessik::mcp::tools
