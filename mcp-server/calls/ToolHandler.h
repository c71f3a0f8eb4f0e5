#pragma once

#include <optional>
#include <string>

namespace tessik::mcp {

class Arguments;

// Runs the tessik_* tools by name. It answers "Unknown tool: <name>" for a name it does
// not serve, and every failure as text.
class ToolHandler {
public:
    virtual ~ToolHandler() = default;

    // `bundleId` is the session default at the moment of the call.
    virtual std::string call(const std::string& tool, const Arguments& args,
                             const std::optional<std::string>& bundleId) = 0;
};

}  // namespace tessik::mcp
