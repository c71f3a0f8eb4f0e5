#pragma once

#include "tools/SimulatorToolHandler.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace tessik::client {
class TessikClient;
}
namespace tessik::bridges {
class SimulatorBridge;
}

namespace tessik::mcp {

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
    std::string setDefaults(const Arguments& args);
    std::string tap(const Arguments& args);
    std::string typeText(const Arguments& args);
    std::string launch(const Arguments& args);
    std::string openSimulatorApp();

    client::TessikClient& client_;
    bridges::SimulatorBridge& simulator_;
    SimulatorToolSettings settings_;
};

}  // namespace tessik::mcp
