// Outside text the MCP and setup code reads: the Claude Code `mcp list` output, the
// simulator listing, and a plug-in catalogue.
#include "core/mcp/MCPPlugin.h"
#include "core/mcp/MCPService.h"
#include "common/Text.h"
#include "core/state/SetupChecks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    varnel::MCPService::parseInstalled(text);
    varnel::MCPService::parseRegisteredTessikMCPPath(text);
    varnel::SetupChecks::simulatorRow(text);
    (void)tessik::json::decodeText<std::vector<varnel::MCPPlugin>>(text);
    return 0;
}
