#pragma once

#include "tools/Arguments.h"

#include <chrono>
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

}  // namespace tessik::mcp::tools
