#pragma once

#include "ToolCall.h"
#include "calls/ToolHandler.h"

namespace tessik::bridges {
class SimulatorBridge;
}
namespace tessik::mcp::tools {
struct TessikTool;
}

namespace tessik::mcp {

// Runs the tessik_* tools by their rows in the table. For each call: asks the app for the
// tool's overlay, refuses whole numbers beyond 64 bits, answers from the Android capture
// bridge when Android mode is on and it serves the tool, else from the probe client (or
// with the tool's not-connected text while the probe is not connected), then asks the app
// to hide the overlay. Holds no state of its
// own; safe to call from several threads at once.
class TessikToolHandler final : public ToolHandler {
public:
    // `simulator` may be null: Android mode then rests on the capture file alone, and the
    // rebuild tool is not available.
    TessikToolHandler(client::TessikClient& client, bridges::AndroidCapture& android,
                      bridges::SimulatorBridge* simulator, tools::ToolWaits waits = {});

    std::string call(const std::string& tool, const Arguments& args,
                     const std::optional<std::string>& bundleId) override;

private:
    std::string answer(const tools::TessikTool& entry, const std::string& tool, const Arguments& args,
                       const std::optional<std::string>& bundleId);

    client::TessikClient& client_;
    bridges::AndroidCapture& android_;
    bridges::SimulatorBridge* simulator_;
    tools::ToolWaits waits_;
};

}  // namespace tessik::mcp
