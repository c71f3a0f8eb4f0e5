#pragma once

namespace tessik::mcp {

class DeviceBridge;
class ProbeClient;
class SimulatorToolHandler;
class ToolHandler;

// The back ends the tools run against, owned by the program's entry. A back end that is
// not part of this build stays null, and the tools that need it answer that they are not
// available.
struct ToolServices {
    ProbeClient* client = nullptr;
    DeviceBridge* bridge = nullptr;
    ToolHandler* toolHandler = nullptr;
    SimulatorToolHandler* simulatorTools = nullptr;
};

}  // namespace tessik::mcp
