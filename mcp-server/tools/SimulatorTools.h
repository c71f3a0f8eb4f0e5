#pragma once

#include "ToolCall.h"
#include "calls/SimulatorToolHandler.h"

#include <string>

namespace tessik::client {
class TessikClient;
}
namespace tessik::bridges {
class SimulatorBridge;
}

namespace tessik::mcp {

// The device tools on an iOS simulator: session defaults (and the switch to a real device
// behind the USB tunnel), tap, swipe, typing, raw touches, the UI description, buttons,
// launching and stopping the app, listing and booting simulators, opening the Simulator.
// Without AXe only tap, swipe and typing remain, and only while the probe is connected.
// Every outcome is text. Holds no state; blocks the calling thread for the commands and
// waits it starts.
class SimulatorTools final : public SimulatorToolHandler {
public:
    SimulatorTools(client::TessikClient& client, bridges::SimulatorBridge& simulator, SimulatorToolSettings settings = {});

    std::string handleSimulatorTool(const std::string& name, const Arguments& args) override;

private:
    client::TessikClient& client_;
    bridges::SimulatorBridge& simulator_;
    SimulatorToolSettings settings_;
};

}  // namespace tessik::mcp
