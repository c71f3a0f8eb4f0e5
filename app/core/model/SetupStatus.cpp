/*
 * Collects the fixed text of each environment row in state error; rows in warning are left out.
 * With xcode and figmaMCP in error, the result is the Xcode text, then the Figma one, and with
 * none it is empty.
 */
#include "core/model/SetupStatus.h"

#include <utility>

namespace varnel {

std::vector<std::string> SetupStatus::fixableIssues() const {
    const std::pair<const StepStatus*, const char*> rows[] = {
        {&claudeCLI, "Claude Code CLI is not installed"},
        {&xcode, "Xcode or CLI tools are not configured"},
        {&simulator, "No iOS simulator is booted"},
        {&tessikMCP, "TessikMCP is not connected"},
        {&figmaMCP, "Figma MCP is not installed"},
        {&linearMCP, "Linear MCP is not installed"},
    };
    std::vector<std::string> issues;
    for (const auto& [row, text] : rows)
        if (row->state == StepStatus::State::error) issues.emplace_back(text);
    return issues;
}

}  // namespace varnel
