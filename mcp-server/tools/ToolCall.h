#pragma once

#include "calls/Arguments.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessik::client {
class TessikClient;
}
namespace tessik::bridges {
class AndroidCapture;
class SimulatorBridge;
}

namespace tessik::mcp {

class DeviceBridge;

struct SimulatorToolSettings {
    // The probe's find and typing requests.
    std::chrono::milliseconds probeRequest{3000};
    // After a launch, before the probe wait: the app needs a moment to start its probe.
    std::chrono::milliseconds launchSettle{2000};
    // The probe wait after a launch, and the connect through the USB tunnel.
    std::chrono::milliseconds probeConnection{8000};
    // Where the USB tunnel (started by the application) forwards a real device's probe.
    std::string usbTunnelHost = "127.0.0.1";
    std::uint16_t usbTunnelPort = 54321;
};

}  // namespace tessik::mcp

namespace tessik::mcp::tools {

// How long the tools wait on the probe's replies.
struct ToolWaits {
    std::chrono::milliseconds request{3000};
    std::chrono::milliseconds screenshot{5000};
    std::chrono::milliseconds currentScreen{2000};
    // Each search of an agent's regular expression in one log message.
    std::chrono::milliseconds patternSearch{100};
    // All searches of one call together; past it, the remaining messages count as no match.
    std::chrono::milliseconds patternBudget{1000};
};

// Everything one tool call may read: the back ends, its arguments and the session.
struct ToolCall {
    std::string_view tool;  // the name as the agent sent it
    client::TessikClient& client;
    bridges::AndroidCapture& android;
    const Arguments& args;
    const ToolWaits& waits;
    std::optional<std::string> androidSerial;  // of the simulator bridge, when set
    std::optional<std::string> bundleId;       // of the app under test, when set
    bridges::SimulatorBridge* simulator = nullptr;  // none in a build without it
};

// Everything one device tool call on an iOS simulator may read.
struct SimulatorCall {
    client::TessikClient& client;
    bridges::SimulatorBridge& simulator;
    const SimulatorToolSettings& settings;
    const Arguments& args;
};

}  // namespace tessik::mcp::tools
