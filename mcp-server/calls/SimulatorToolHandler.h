#pragma once

#include <string>

namespace tessik::mcp {

class Arguments;

// Runs the device tools (tap, swipe, launch_app_sim, ...) on an iOS simulator. It answers
// every name, an unknown one with its own text.
class SimulatorToolHandler {
public:
    virtual ~SimulatorToolHandler() = default;

    virtual std::string handleSimulatorTool(const std::string& name, const Arguments& args) = 0;
};

}  // namespace tessik::mcp
